// Needles (kind 1): the bitmap turned about its pivot. Without a calibration
// table the value is degrees clockwise from the drawn direction; with one, each
// point's angle is the direction from the pivot to its pixel, unwrapped so that
// each step to the next point turns the short way, values between points
// interpolate linearly and values beyond the table hold at its ends.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <nlohmann/json.hpp>

#include "host/elements/element_ops.h"
#include "host/variables.h"

namespace host {
namespace {

constexpr uint32_t kMaxCalibrationPoints = 256;

double direction_degrees(double dx, double dy) {  // clockwise from the +x axis, y down
  return std::atan2(dy, dx) * 180.0 / std::numbers::pi;
}

NeedleElement& needle(ElementHeader* e) { return *reinterpret_cast<NeedleElement*>(e); }
const NeedleElement& needle(const ElementHeader* e) { return *reinterpret_cast<const NeedleElement*>(e); }

void load(LoadContext& context, ElementState& s) {
  ElementHeader* e = s.element;
  NeedleElement& el = needle(e);
  bool transparent = e->image_flags & kImageTransparent;
  context.add_image(s, e->bitmap, transparent, true);
  // A stretched gauge turns the needle at its design size (see plot).
  if (s.stretched) context.add_image(s, e->bitmap, transparent, false);
  if (!el.calibration || el.calibration_count == 0) return;
  uint32_t n = std::min(el.calibration_count, kMaxCalibrationPoints);
  double previous = 0;
  for (uint32_t i = 0; i < n; ++i) {
    NonlinearityPoint& p = el.calibration[i];
    double a = direction_degrees(p.x - e->position.x, p.y - e->position.y);
    if (i > 0) {  // each step turns the short way
      while (a - previous > 180.0) a -= 360.0;
      while (a - previous < -180.0) a += 360.0;
    }
    s.calibration_angles.push_back(a);
    p.degrees = a;
    previous = a;
  }
}

void bind(const VariableStore& variables, ElementHeader* e) { variables.bind(needle(e).source); }

void update(const VariableStore& variables, ElementState& s) {
  NeedleElement& el = needle(s.element);
  hold(s.value, source_value(variables, s, el.source, el.callback));
}

double map_calibration(const NeedleElement& el, const std::vector<double>& angles, double v) {
  size_t n = angles.size();
  const NonlinearityPoint* p = el.calibration;
  if (v <= p[0].value) return angles[0];
  if (v >= p[n - 1].value) return angles[n - 1];
  for (size_t i = 0; i + 1 < n; ++i) {
    if (v >= p[i].value && v <= p[i + 1].value) {
      double span = p[i + 1].value - p[i].value;
      if (span <= 0) return angles[i];
      return angles[i] + (angles[i + 1] - angles[i]) * (v - p[i].value) / span;
    }
  }
  return angles[n - 1];
}

void plot(const PlotContext& context, const ShownValues& shown, ElementState& s) {
  const ElementHeader* e = s.element;
  if (s.images.empty() || s.images[0].width <= 0 || s.images[0].height <= 0 || s.bitmap_width <= 0)
    return;
  double angle = s.calibration_angles.empty() ? shown.value
                                              : map_calibration(needle(e), s.calibration_angles, shown.value);
  if (!std::isfinite(angle)) return;
  angle = std::fmod(angle, 360.0);
  const ImageSlot& img = s.images[0];
  DrawGeometry c{.op = DrawCommand::Op::Rotated, .image = 0, .brightness = context.brightness};
  c.at_x = (e->position.x + 0.5) * s.sx;
  c.at_y = (e->position.y + 0.5) * s.sy;
  if (!s.stretched) {
    // The image scaled with the gauge, turned about its scaled pivot.
    double isx = double(img.width) / s.bitmap_width, isy = double(img.height) / s.bitmap_height;
    c.pivot_x = (e->offset.x + 0.5) * isx;
    c.pivot_y = (e->offset.y + 0.5) * isy;
  } else {
    // A stretched gauge: the needle is turned at its design size and the turned
    // needle stretched with the gauge, so pivot, length and the calibrated
    // angles all follow the same scale.
    c.image = 1;
    c.pivot_x = e->offset.x + 0.5;
    c.pivot_y = e->offset.y + 0.5;
    c.stretch_x = s.sx;
    c.stretch_y = s.sy;
  }
  c.degrees = angle;
  s.command.geometry() = c;
}

// What plot reads.
struct Inputs {
  template <class In>
  static bool list(const PlotContext& context, const ShownValues& shown, const ElementState& s, In& in) {
    const ElementHeader* e = s.element;
    in.add(shown.value);
    in.add(e->position.x, e->position.y);
    in.add(e->offset.x, e->offset.y);
    in.add(context.brightness);
    if (s.calibration_angles.empty()) return true;
    // The table's values, as many as it had points at install.
    const NeedleElement& el = needle(e);
    if (!in.room(1 + s.calibration_angles.size())) return false;
    in.add(el.calibration);
    for (size_t i = 0; i < s.calibration_angles.size(); ++i) in.add(el.calibration[i].value);
    return true;
  }
};

void describe(const ElementHeader* e, nlohmann::json& j) {
  const NeedleElement& n = needle(e);
  j["source"] = {{"token", n.source.token}};
  j["callback"] = n.callback != nullptr;
  if (!n.calibration || !n.calibration_count) return;
  for (uint32_t i = 0; i < std::min(n.calibration_count, kMaxCalibrationPoints); ++i) {
    const NonlinearityPoint& p = n.calibration[i];
    j["calibration"].push_back({{"pixel", {p.x, p.y}}, {"value", p.value}, {"degrees", p.degrees}});
  }
}

}  // namespace

const ElementOps needle_element_ops = {.name = "needle",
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
