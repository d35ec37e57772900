// Sliders (kind 3): the bitmap moved from its position by value times scale on
// each axis, rounded to the nearest pixel at the shown size.
#include <nlohmann/json.hpp>

#include "host/elements/element_ops.h"
#include "host/variables.h"

namespace host {
namespace {

// Moves one bitmap along two independent axes. update stores a value for each axis in the
// element's state, and plot takes the values to show from ShownValues, which may be frozen ones,
// and writes a blit into s.command. The accessors read the common header as this kind's record,
// which holds only for elements installed with the table at the end. A record field that plot
// reads must be listed in Inputs too, or a change to it would not reach the screen.
SliderElement& slider(ElementHeader* e) { return *reinterpret_cast<SliderElement*>(e); }
const SliderElement& slider(const ElementHeader* e) { return *reinterpret_cast<const SliderElement*>(e); }

void load(LoadContext& context, ElementState& s) {
  context.add_image(s, s.element->bitmap, s.element->image_flags & kImageTransparent, true);
}

void bind(const VariableStore& variables, ElementHeader* e) {
  variables.bind(slider(e).x_source);
  variables.bind(slider(e).y_source);
}

void update(const VariableStore& variables, ElementState& s) {
  SliderElement& el = slider(s.element);
  // The axes are held apart: when the x callback gives NaN, s.x_value keeps its last good value
  // while y still moves.
  hold(s.x_value, source_value(variables, s, el.x_source, el.x_callback));
  hold(s.y_value, source_value(variables, s, el.y_source, el.y_callback));
}

void plot(const PlotContext& context, const ShownValues& shown, ElementState& s) {
  const ElementHeader* e = s.element;
  const SliderElement& el = slider(e);
  // The travel is rounded apart from the position, so the same value gives the same shift wherever
  // the slider sits. At sx 1.4, position 1 and travel 1 each round to 1 and give 2, where rounding
  // their sum of 2.8 would give 3.
  int dx = to_pixel(shown.x * el.x_scale * s.sx);
  int dy = to_pixel(shown.y * el.y_scale * s.sy);
  // The image is left at its default 0, the slot of the one bitmap load adds.
  s.command.geometry() = {.op = DrawCommand::Op::Blit,
               .x = to_pixel(e->position.x * s.sx) + dx,
               .y = to_pixel(e->position.y * s.sy) + dy,
               .brightness = context.brightness};
}

// What plot reads.
struct Inputs {
  template <class In>
  static bool list(const PlotContext& context, const ShownValues& shown, const ElementState& s, In& in) {
    const SliderElement& el = slider(s.element);
    // The raw values are listed, not the rounded travel, so a change too small to move the bitmap
    // by a pixel still makes the plot again.
    in.add(shown.x);
    in.add(shown.y);
    in.add(el.x_scale);
    in.add(el.y_scale);
    in.add(s.element->position.x, s.element->position.y);
    in.add(context.brightness);
    return true;
  }
};

void describe(const ElementHeader* e, nlohmann::json& j) {
  const SliderElement& s = slider(e);
  j["x"] = {{"token", s.x_source.token}, {"scale", s.x_scale}, {"callback", s.x_callback != nullptr}};
  j["y"] = {{"token", s.y_source.token}, {"scale", s.y_scale}, {"callback", s.y_callback != nullptr}};
}

}  // namespace

const ElementOps slider_element_ops = {.name = "slider",
                                       .load = load,
                                       .bind = bind,
                                       .update = update,
                                       .plot = plot,
                                       .same_inputs = same_plot_inputs<Inputs>,
                                       .keep_inputs = keep_plot_inputs<Inputs>,
                                       .plots_text = false,
                                       .release = release_nothing,
                                       .describe = describe};

}  // namespace host
