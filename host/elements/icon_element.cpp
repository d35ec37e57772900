// Icons (kind 4): one of the frames id, id+3, id+6, ... Switch type 3 takes the
// value as the frame number; switch type 0 takes value times scale plus offset.
// Rounded to the nearest, kept within the frames.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "host/elements/element_ops.h"
#include "host/variables.h"

namespace host {
namespace {

// Turns one number into a choice among images loaded ahead of time. load fills s.images at
// install, update brings s.value up to date, and plot maps the shown value to an index into
// s.images and writes a blit into s.command. The functions are local to the file and are reached
// through the table at its end. A record field that plot reads has to be listed in Inputs as well,
// or a change to it would leave the old command standing.
constexpr uint32_t kMaxFrames = 64;

IconElement& icon(ElementHeader* e) { return *reinterpret_cast<IconElement*>(e); }
const IconElement& icon(const ElementHeader* e) { return *reinterpret_cast<const IconElement*>(e); }

void load(LoadContext& context, ElementState& s) {
  ElementHeader* e = s.element;
  // A count of 0 still loads one image and a count of 200 loads 64. With bitmap 10 and three
  // frames the ids are 10, 13 and 16.
  uint32_t frames = std::max(std::min(icon(e).frame_count, kMaxFrames), 1u);
  for (uint32_t i = 0; i < frames; ++i)
    context.add_image(s, e->bitmap + 3 * i, e->image_flags & kImageTransparent, true);
}

void bind(const VariableStore& variables, ElementHeader* e) { variables.bind(icon(e).source); }

void update(const VariableStore& variables, ElementState& s) {
  IconElement& el = icon(s.element);
  hold(s.value, source_value(variables, s, el.source, el.callback));
}

void plot(const PlotContext& context, const ShownValues& shown, ElementState& s) {
  const ElementHeader* e = s.element;
  const IconElement& el = icon(e);
  if (s.images.empty()) return;
  // Any switch type but 3 takes the scaled path: value 2 with scale 0.5 and offset 1 gives 2.
  double f = el.switch_type == 3 ? shown.value : shown.value * el.scale + el.icon_offset;
  // A NaN would pass through the clamp, and an infinity is dropped here instead of landing on an
  // end frame. s.command is left as it was.
  if (!std::isfinite(f)) return;
  // Clamped before rounding, so lround gets a number that fits. The bound is the images loaded,
  // not frame_count, which the module may have changed since install: with three images 1.5 gives
  // 2, 7 gives 2 and -4 gives 0.
  long frame = std::lround(std::clamp(f, 0.0, double(s.images.size() - 1)));
  s.command.geometry() = {.op = DrawCommand::Op::Blit,
               .image = int(frame),
               .x = to_pixel(e->position.x * s.sx),
               .y = to_pixel(e->position.y * s.sy),
               .brightness = context.brightness};
}

// What plot reads.
struct Inputs {
  template <class In>
  static bool list(const PlotContext& context, const ShownValues& shown, const ElementState& s, In& in) {
    const IconElement& el = icon(s.element);
    in.add(shown.value);
    // Listed under switch type 3 too, which ignores offset and scale: at worst the same blit is
    // made again.
    in.add(el.switch_type, uint32_t(el.icon_offset));
    in.add(el.scale);
    in.add(s.element->position.x, s.element->position.y);
    in.add(context.brightness);
    return true;
  }
};

void describe(const ElementHeader* e, nlohmann::json& j) {
  const IconElement& s = icon(e);
  j["source"] = {{"token", s.source.token}};
  j["callback"] = s.callback != nullptr;
  j["switch_type"] = s.switch_type;
  j["scale"] = s.scale;
  j["icon_offset"] = s.icon_offset;
  j["frames"] = s.frame_count;
}

}  // namespace

// same_inputs and keep_inputs are built from the same Inputs, so what is kept and what is compared
// cannot drift apart.
const ElementOps icon_element_ops = {.name = "icon",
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
