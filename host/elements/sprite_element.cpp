// Sprites (kind 6): the texture reduced by the texture scale, centred on the
// offset point, turned counter-clockwise by the rotation value (so the card
// mark equal to the heading stands at the top), and shown only where the mask
// bitmap (sprite id + 3) is not pure black.
#include <cmath>
#include <nlohmann/json.hpp>

#include "host/elements/element_ops.h"
#include "host/variables.h"

namespace host {
namespace {

SpriteElement& sprite(ElementHeader* e) { return *reinterpret_cast<SpriteElement*>(e); }
const SpriteElement& sprite(const ElementHeader* e) { return *reinterpret_cast<const SpriteElement*>(e); }

void load(LoadContext& context, ElementState& s) {
  ElementHeader* e = s.element;
  context.add_image(s, e->bitmap, e->image_flags & kImageTransparent, false);  // reduced when drawn
  context.add_image(s, e->bitmap + 3, true, true);                             // the mask
}

void bind(const VariableStore& variables, ElementHeader* e) {
  SpriteElement& el = sprite(e);
  variables.bind(el.x_source);
  variables.bind(el.y_source);
  variables.bind(el.rotation_source);
}

void update(const VariableStore& variables, ElementState& s) {
  SpriteElement& el = sprite(s.element);
  hold(s.x_value, source_value(variables, s, el.x_source, el.x_callback));
  hold(s.y_value, source_value(variables, s, el.y_source, el.y_callback));
  hold(s.rotation, source_value(variables, s, el.rotation_source, el.rotation_callback) * el.rotation_scale);
}

double usable_scale(float scale) { return scale > 0 && std::isfinite(scale) ? scale : 1.0; }

void plot(const PlotContext& context, const ShownValues& shown, ElementState& s) {
  const ElementHeader* e = s.element;
  const SpriteElement& el = sprite(e);
  if (s.images.size() < 2) return;
  for (const ImageSlot& slot : s.images)
    if (slot.width <= 0 || slot.height <= 0) return;
  // The offset names the centre of the mask's disc as a point between pixels
  // ((150,150) in a 300 x 300 mask), unlike the pixel points of needles.
  double cx = (e->offset.x + shown.x * el.x_scale) * s.sx;
  double cy = (e->offset.y + shown.y * el.y_scale) * s.sy;
  if (!std::isfinite(cx) || !std::isfinite(cy) || std::fabs(cx) > kPixelLimit || std::fabs(cy) > kPixelLimit)
    return;
  s.command.geometry() = {.op = DrawCommand::Op::Sprite,
               .image = 0,
               .x = to_pixel(e->position.x * s.sx),
               .y = to_pixel(e->position.y * s.sy),
               .at_x = cx,
               .at_y = cy,
               .degrees = std::fmod(shown.rotation, 360.0),
               .scale_x = usable_scale(el.texture_scale_x) / s.sx,
               .scale_y = usable_scale(el.texture_scale_y) / s.sy,
               .brightness = context.brightness};
}

// What plot reads.
struct Inputs {
  template <class In>
  static bool list(const PlotContext& context, const ShownValues& shown, const ElementState& s, In& in) {
    const ElementHeader* e = s.element;
    const SpriteElement& el = sprite(e);
    in.add(shown.x);
    in.add(shown.y);
    in.add(shown.rotation);
    in.add(el.x_scale);
    in.add(el.y_scale);
    in.add(e->offset.x, e->offset.y);
    in.add(e->position.x, e->position.y);
    in.add(std::bit_cast<uint32_t>(el.texture_scale_x), std::bit_cast<uint32_t>(el.texture_scale_y));
    in.add(context.brightness);
    return true;
  }
};

void describe(const ElementHeader* e, nlohmann::json& j) {
  const SpriteElement& s = sprite(e);
  j["rotation"] = {{"token", s.rotation_source.token}, {"scale", s.rotation_scale}};
  j["texture_scale"] = {s.texture_scale_x, s.texture_scale_y};
  j["mask"] = hex_text(e->bitmap + 3);
}

}  // namespace

const ElementOps sprite_element_ops = {.name = "sprite",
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
