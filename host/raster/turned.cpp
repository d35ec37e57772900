// Turned and stretched images and masked sprite cards: their mappings, the
// checks of their arguments, the rectangles they can write, and the calls
// that draw them (through draw_mapped, mapped.cpp).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "host/raster/mapped.h"
#include "host/raster/pixel.h"
#include "host/raster/raster.h"

namespace raster {
namespace {

using detail::draw_mapped;
using detail::intersect;
using detail::Mapping;
using detail::whole;

// cos and sin of an angle in degrees, exact at multiples of 90.
void cos_sin(double degrees, double& c, double& s) {
  double a = std::fmod(degrees, 360.0);
  if (a < 0) a += 360.0;
  if (a == 0) c = 1, s = 0;
  else if (a == 90) c = 0, s = 1;
  else if (a == 180) c = -1, s = 0;
  else if (a == 270) c = 0, s = -1;
  else {
    const double r = a * (3.14159265358979323846 / 180.0);
    c = std::cos(r), s = std::sin(r);
  }
}

constexpr int kMaxSourceSide = 16000;  // keeps every 16.16 sample position inside int32

bool finite_all(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return false;
  return true;
}

bool drawable_source(const Image& source) {
  return detail::usable(source) && source.width <= kMaxSourceSide && source.height <= kMaxSourceSide;
}

Mapping rotated_mapping(double pivot_x, double pivot_y, double at_x, double at_y, double degrees) {
  double c, s;
  cos_sin(degrees, c, s);
  // Source point = pivot + R(-degrees) (target point - at), target points at
  // pixel centres; R(a) turns clockwise on the y-down screen.
  const double ox = 0.5 - at_x, oy = 0.5 - at_y;
  return Mapping{pivot_x - 0.5 + c * ox + s * oy, c, s, pivot_y - 0.5 - s * ox + c * oy, -s, c};
}

Mapping stretched_mapping(double pivot_x, double pivot_y, double at_x, double at_y, double degrees,
                          double stretch_x, double stretch_y) {
  double c, s;
  cos_sin(degrees, c, s);
  // Source point = pivot + R(-degrees) S^-1 (target point - at): the inverse of
  // turning clockwise, then stretching by S = diag(stretch_x, stretch_y).
  const double ix = 1.0 / stretch_x, iy = 1.0 / stretch_y;
  const double ox = 0.5 - at_x, oy = 0.5 - at_y;
  return Mapping{pivot_x - 0.5 + c * ix * ox + s * iy * oy, c * ix, s * iy,
                 pivot_y - 0.5 - s * ix * ox + c * iy * oy, -s * ix, c * iy};
}

Mapping sprite_mapping(const Image& texture, double scale_x, double scale_y, double centre_x, double centre_y,
                       double degrees) {
  double c, s;
  cos_sin(degrees, c, s);
  // Texture point = texture centre + S R(degrees) (target point - centre): the
  // inverse of turning counter-clockwise and reducing by the scale.
  const double tcx = texture.width * 0.5, tcy = texture.height * 0.5;
  const double ox = 0.5 - centre_x, oy = 0.5 - centre_y;
  return Mapping{tcx - 0.5 + scale_x * (c * ox - s * oy), scale_x * c, -scale_x * s,
                 tcy - 0.5 + scale_y * (s * ox + c * oy), scale_y * s, scale_y * c};
}

Rect mask_window(const Image& target, const Image& mask, int mask_x, int mask_y) {
  const Rect window{mask_x, mask_y, int(std::min<int64_t>(INT32_MAX, int64_t(mask_x) + mask.width)),
                    int(std::min<int64_t>(INT32_MAX, int64_t(mask_y) + mask.height))};
  return intersect(window, whole(target));
}

// A rectangle holding every pixel a turned (unmasked) drawing can write,
// found from the corners rather than by walking the rows: the target points
// whose sample lies in the source widened by its one-pixel rim, and one pixel
// more on every side for the 16.16 stepping. Empty where nothing is drawn.
Rect mapped_box(const Image& target, const Image& source, const Mapping& m) {
  const double coeffs[] = {m.u0, m.dux, m.duy, m.v0, m.dvx, m.dvy};
  for (double c : coeffs)
    if (!std::isfinite(c) || std::fabs(c) > 1e12) return {};
  if (std::fabs(m.dux) > 256 || std::fabs(m.dvx) > 256) return {};
  const double det = m.dux * m.dvy - m.duy * m.dvx;
  if (!(std::fabs(det) > 1e-12)) return {};
  double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
  for (double u : {-1.0, double(source.width)})
    for (double v : {-1.0, double(source.height)}) {
      const double du = u - m.u0, dv = v - m.v0;
      const double x = (m.dvy * du - m.duy * dv) / det, y = (m.dux * dv - m.dvx * du) / det;
      xmin = std::min(xmin, x), xmax = std::max(xmax, x);
      ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    }
  // Held within the target first, so the conversions stay in range.
  const auto held = [&](double v, int limit) { return int(std::clamp(v, -1.0, double(limit) + 1.0)); };
  const Rect box{held(std::floor(xmin) - 1, target.width), held(std::floor(ymin) - 1, target.height),
                 held(std::floor(xmax) + 2, target.width), held(std::floor(ymax) + 2, target.height)};
  return intersect(box, whole(target));
}

bool rotated_ok(const Image& target, const Image& source, std::initializer_list<double> values) {
  return detail::usable(target) && drawable_source(source) && finite_all(values);
}

bool stretch_ok(double stretch_x, double stretch_y) {
  return stretch_x > 1e-4 && stretch_x < 1e4 && stretch_y > 1e-4 && stretch_y < 1e4;
}

bool sprite_ok(const Image& target, const Image& texture, const Image& mask,
               std::initializer_list<double> values, double scale_x, double scale_y) {
  return detail::usable(target) && drawable_source(texture) && detail::usable(mask) && finite_all(values) &&
         scale_x > 1e-4 && scale_x < 1e4 && scale_y > 1e-4 && scale_y < 1e4;
}

}  // namespace

Rect rotated_bounds(const Image& target, const Image& source, double pivot_x, double pivot_y, double at_x,
                    double at_y, double degrees) {
  if (!rotated_ok(target, source, {pivot_x, pivot_y, at_x, at_y, degrees})) return {};
  return mapped_box(target, source, rotated_mapping(pivot_x, pivot_y, at_x, at_y, degrees));
}

Rect rotated_stretched_bounds(const Image& target, const Image& source, double pivot_x, double pivot_y,
                              double at_x, double at_y, double degrees, double stretch_x, double stretch_y) {
  if (!rotated_ok(target, source, {pivot_x, pivot_y, at_x, at_y, degrees, stretch_x, stretch_y}) ||
      !stretch_ok(stretch_x, stretch_y))
    return {};
  return mapped_box(target, source, stretched_mapping(pivot_x, pivot_y, at_x, at_y, degrees, stretch_x, stretch_y));
}

Rect sprite_bounds(const Image& target, const Image& texture, double scale_x, double scale_y,
                   const Image& mask, int mask_x, int mask_y, double centre_x, double centre_y,
                   double degrees) {
  Rect r;
  if (!sprite_ok(target, texture, mask, {scale_x, scale_y, centre_x, centre_y, degrees}, scale_x, scale_y))
    return r;
  const Rect window = mask_window(target, mask, mask_x, mask_y);
  draw_mapped(const_cast<Image&>(target), texture,
              sprite_mapping(texture, scale_x, scale_y, centre_x, centre_y, degrees), window, window, &mask,
              mask_x, mask_y, 1.0f, &r);  // measures: writes nothing
  return r;
}

void draw_rotated(Image& target, const Image& source, double pivot_x, double pivot_y, double at_x,
                  double at_y, double degrees, const DrawOptions& options) {
  if (!rotated_ok(target, source, {pivot_x, pivot_y, at_x, at_y, degrees})) return;
  draw_mapped(target, source, rotated_mapping(pivot_x, pivot_y, at_x, at_y, degrees), whole(target),
              options.clip, nullptr, 0, 0, options.brightness);
}

void draw_rotated_stretched(Image& target, const Image& source, double pivot_x, double pivot_y,
                            double at_x, double at_y, double degrees, double stretch_x, double stretch_y,
                            const DrawOptions& options) {
  if (!rotated_ok(target, source, {pivot_x, pivot_y, at_x, at_y, degrees, stretch_x, stretch_y}) ||
      !stretch_ok(stretch_x, stretch_y))
    return;
  draw_mapped(target, source, stretched_mapping(pivot_x, pivot_y, at_x, at_y, degrees, stretch_x, stretch_y),
              whole(target), options.clip, nullptr, 0, 0, options.brightness);
}

void draw_sprite(Image& target, const Image& texture, double scale_x, double scale_y,
                 const Image& mask, int mask_x, int mask_y, double centre_x, double centre_y,
                 double degrees, const DrawOptions& options) {
  if (!sprite_ok(target, texture, mask, {scale_x, scale_y, centre_x, centre_y, degrees}, scale_x, scale_y))
    return;
  draw_mapped(target, texture, sprite_mapping(texture, scale_x, scale_y, centre_x, centre_y, degrees),
              mask_window(target, mask, mask_x, mask_y), options.clip, &mask, mask_x, mask_y,
              options.brightness);
}

}  // namespace raster
