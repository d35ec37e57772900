// Static images (kind 0): the bitmap at its position; install attaches its
// ImageInfo, which the module reads through the root element.
#include <nlohmann/json.hpp>

#include "host/elements/element_ops.h"

namespace host {
namespace {

// Draws one bitmap and lends the module a description of it. load adds the image, writes its
// prepared size into s.info and points the record at that member, so the ElementState must stay at
// the same address until release clears the pointer. A bitmap the module lacks is described as 0 x
// 0. No value feeds the drawing: plot works from the record's position, the scale factors and the
// brightness.
void load(LoadContext& context, ElementState& s) {
  ElementHeader* e = s.element;
  int slot = context.add_image(s, e->bitmap, e->image_flags & kImageTransparent, true);
  s.info = ImageInfo{.host_id = e->bitmap, .width = s.images[slot].width, .height = s.images[slot].height};
  reinterpret_cast<StaticElement*>(e)->image = &s.info;
}

// This kind has no sources, so bind and update do nothing; they fill their places in the table.
void bind(const VariableStore&, ElementHeader*) {}
void update(const VariableStore&, ElementState&) {}

void plot(const PlotContext& context, const ShownValues&, ElementState& s) {
  s.command.geometry() = {.op = DrawCommand::Op::Blit,
               .x = to_pixel(s.element->position.x * s.sx),
               .y = to_pixel(s.element->position.y * s.sy),
               .brightness = context.brightness};
}

// What plot reads.
struct Inputs {
  template <class In>
  static bool list(const PlotContext& context, const ShownValues&, const ElementState& s, In& in) {
    // The position is read from the record at each plot, so a module that moves the element gets a
    // new command.
    in.add(s.element->position.x, s.element->position.y);
    in.add(context.brightness);
    return true;
  }
};

void release(ElementHeader* e) { reinterpret_cast<StaticElement*>(e)->image = nullptr; }

void describe(const ElementHeader*, nlohmann::json&) {}

}  // namespace

const ElementOps static_element_ops = {.name = "static",
                                       .load = load,
                                       .bind = bind,
                                       .update = update,
                                       .plot = plot,
                                       .same_inputs = same_plot_inputs<Inputs>,
                                       .keep_inputs = keep_plot_inputs<Inputs>,
                                       .plots_text = false,
                                       .release = release,
                                       .describe = describe};

}  // namespace host
