// Panel decorations: shapes by analytic coverage (signed distance), lit from
// the upper left as a cockpit's flood lights would light them.
#include "host/panel/decor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host::panel {

namespace {

struct Rgb {
  double r, g, b;
};

Rgb shade(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }
Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// lround held to 0..255, without the library call: nearest, halves away from zero.
inline uint8_t channel(double v) {
  if (!(v > 0)) return 0;  // also NaN, which lround would give as its error value, held to 0
  if (v >= 255) return 255;
  const double whole = double(int(v));  // v - whole is exact
  return uint8_t(int(whole) + (v - whole >= 0.5 ? 1 : 0));
}

// Blends an opaque colour over a pixel with the given coverage (0 to 1).
inline void blend(raster::Image& target, int x, int y, Rgb c, double coverage) {
  if (coverage <= 0 || x < 0 || y < 0 || x >= target.width || y >= target.height) return;
  uint32_t& p = target.at(x, y);
  if (coverage >= 1) {  // the colour itself, as the blend below gives it
    p = 0xFF000000u | (uint32_t(channel(c.r)) << 16) | (uint32_t(channel(c.g)) << 8) | channel(c.b);
    return;
  }
  double a = coverage, keep = 1 - a;
  double pa = (p >> 24) & 0xFF, pr = (p >> 16) & 0xFF, pg = (p >> 8) & 0xFF, pb = p & 0xFF;
  uint32_t out_a = channel(255 * a + pa * keep);
  p = (out_a << 24) | (uint32_t(channel(c.r * a + pr * keep)) << 16) |
      (uint32_t(channel(c.g * a + pg * keep)) << 8) | channel(c.b * a + pb * keep);
}

// Fills every pixel whose signed distance (negative inside) is below 0.5,
// with a colour chosen per pixel centre. The shapes are template arguments, so
// the per-pixel work is inlined.
template <typename Distance, typename Colour>
void fill_shape(raster::Image& target, double left, double top, double right, double bottom,
                const Distance& distance, const Colour& colour) {
  int x0 = std::max(0, int(std::floor(left)) - 1), y0 = std::max(0, int(std::floor(top)) - 1);
  int x1 = std::min(target.width, int(std::ceil(right)) + 1);
  int y1 = std::min(target.height, int(std::ceil(bottom)) + 1);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      double px = x + 0.5, py = y + 0.5;
      double d = distance(px, py);
      if (d < 0.5) blend(target, x, y, colour(px, py), 0.5 - d);
    }
}

// Distances from a centre, settled without hypot where the squared distance
// leaves no doubt which side of a radius a pixel lies: a pixel surely a half
// pixel inside an edge has full coverage, one surely a half pixel outside none,
// whatever its exact distance (the margin dwarfs any rounding).
inline bool surely_within(double dd, double radius) { return radius > 0 && dd < radius * radius * (1 - 1e-12); }
inline bool surely_beyond(double dd, double radius) { return radius < 0 || dd > radius * radius * (1 + 1e-12); }
constexpr double kFull = -1.0, kNone = 1.0;  // distances with coverage 1 and 0

template <typename Colour>
void fill_disc(raster::Image& target, double cx, double cy, double r, const Colour& colour) {
  fill_shape(target, cx - r, cy - r, cx + r, cy + r,
             [&](double x, double y) {
               const double dx = x - cx, dy = y - cy, dd = dx * dx + dy * dy;
               if (surely_within(dd, r - 0.5)) return kFull;
               if (surely_beyond(dd, r + 0.5)) return kNone;
               return std::hypot(dx, dy) - r;
             },
             colour);
}

template <typename Colour>
void fill_ring(raster::Image& target, double cx, double cy, double inner, double outer, const Colour& colour) {
  fill_shape(target, cx - outer, cy - outer, cx + outer, cy + outer,
             [&](double x, double y) {
               const double dx = x - cx, dy = y - cy, dd = dx * dx + dy * dy;
               if (surely_beyond(dd, outer + 0.5) || surely_within(dd, inner - 0.5)) return kNone;
               if (surely_within(dd, outer - 0.5) && surely_beyond(dd, inner + 0.5)) return kFull;
               double d = std::hypot(dx, dy);
               return std::max(d - outer, inner - d);
             },
             colour);
}

// Signed distance to a rectangle with rounded corners of radius r.
inline double rounded_box(double x, double y, double left, double top, double right, double bottom, double r) {
  double cx = (left + right) / 2, cy = (top + bottom) / 2;
  double hx = (right - left) / 2 - r, hy = (bottom - top) / 2 - r;
  double qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
  // hypot(q, 0) is exactly |q|: only the corners need the call.
  double outside = qx > 0 && qy > 0 ? std::hypot(qx, qy) : std::max(qx, 0.0) + std::max(qy, 0.0);
  return outside + std::min(std::max(qx, qy), 0.0) - r;
}

template <typename Colour>
void fill_rounded(raster::Image& target, double left, double top, double right, double bottom, double r,
                  const Colour& colour) {
  fill_shape(target, left, top, right, bottom,
             [&](double x, double y) { return rounded_box(x, y, left, top, right, bottom, r); }, colour);
}

// Light falls from the upper left: +1 facing it, -1 facing away.
double facing(double dx, double dy) {
  double len = std::hypot(dx, dy);
  if (len <= 0) return 0;
  return (-dx - dy) / (len * std::sqrt(2.0));
}

const Rgb kFace{13, 14, 16};
const Rgb kMetal{70, 76, 84};
const Rgb kShadow{0, 0, 0};

void draw_screw(raster::Image& target, double cx, double cy, double r) {
  fill_disc(target, cx + r * 0.25, cy + r * 0.3, r * 1.15, [](double, double) { return Rgb{0, 0, 0}; });
  fill_disc(target, cx, cy, r, [&](double x, double y) {
    return mix(Rgb{58, 62, 68}, Rgb{150, 156, 164}, 0.5 + 0.5 * facing(cx - x, cy - y));
  });
  // The slot, turned a little as real screws are.
  double angle = 0.6, ux = std::cos(angle), uy = std::sin(angle), half = r * 0.18;
  fill_shape(target, cx - r, cy - r, cx + r, cy + r,
             [&](double x, double y) {
               double along = (x - cx) * ux + (y - cy) * uy, across = -(x - cx) * uy + (y - cy) * ux;
               return std::max(std::abs(along) - r * 0.8, std::abs(across) - half);
             },
             [](double, double) { return Rgb{28, 30, 33}; });
}

}  // namespace

void draw_round_bezel(raster::Image& target, double cx, double cy, double size) {
  double face = size * 0.44, inner = face - 1.0, outer = size * 0.52;
  double screw = std::max(2.0, size * 0.028);
  double corner = size * 0.5 - screw * 1.4;
  // The square case behind the ring, with its corner screws.
  fill_rounded(target, cx - size / 2 + 1.5, cy - size / 2 + 2.5, cx + size / 2 + 1.5, cy + size / 2 + 2.5,
               size * 0.08, [](double, double) { return Rgb{10, 11, 13}; });
  fill_rounded(target, cx - size / 2, cy - size / 2, cx + size / 2, cy + size / 2, size * 0.08,
               [&](double x, double y) {
                 double edge = std::min({x - (cx - size / 2), y - (cy - size / 2),
                                         (cx + size / 2) - x, (cy + size / 2) - y});
                 Rgb base{40, 44, 50};
                 if (edge < 2.0) return shade(base, (x - cx) + (y - cy) < 0 ? 1.45 : 0.6);
                 return base;
               });
  for (int i = 0; i < 4; ++i)
    draw_screw(target, cx + (i % 2 ? corner : -corner), cy + (i / 2 ? corner : -corner), screw);
  // Shadow under the ring, the lit ring, a dark lip, the face.
  fill_disc(target, cx + 1.5, cy + 2.5, outer + 0.5, [](double, double) { return kShadow; });
  fill_ring(target, cx, cy, inner, outer, [&](double x, double y) {
    double t = (std::hypot(x - cx, y - cy) - inner) / (outer - inner);  // 0 inner, 1 outer
    double light = facing(x - cx, y - cy);
    // The outer half faces the light on its upper left; the inner slope the other way.
    double k = t > 0.5 ? 1 + 0.55 * light : 1 - 0.45 * light;
    return shade(kMetal, k);
  });
  fill_ring(target, cx, cy, inner - 1.0, inner + 0.8, [](double, double) { return Rgb{8, 8, 9}; });
  fill_disc(target, cx, cy, inner - 0.5, [](double, double) { return kFace; });
}

void draw_square_plate(raster::Image& target, int x, int y, int w, int h) {
  double left = x, top = y, right = x + w, bottom = y + h;
  double frame = std::clamp(std::min(w, h) * 0.06, 3.0, 10.0);
  double radius = frame * 0.9, screw = std::clamp(frame * 0.42, 1.8, 4.5);
  fill_rounded(target, left + 1.5, top + 2.5, right + 1.5, bottom + 2.5, radius,
               [](double, double) { return kShadow; });
  fill_rounded(target, left, top, right, bottom, radius, [&](double px, double py) {
    double d = -rounded_box(px, py, left, top, right, bottom, radius);  // depth inside
    Rgb base{62, 68, 76};
    if (d < 1.5) return shade(base, (px - left) + (py - top) < (right - px) + (bottom - py) ? 1.5 : 0.55);
    return base;
  });
  // The face sits recessed: a dark lip on its upper left, a lit one on its lower right.
  double fl = left + frame, ft = top + frame, fr = right - frame, fb = bottom - frame;
  if (fr - fl > 2 && fb - ft > 2) {
    fill_rounded(target, fl - 1, ft - 1, fr + 1, fb + 1, 2.0, [&](double px, double py) {
      return (px - fl) + (py - ft) < (fr - px) + (fb - py) ? Rgb{20, 22, 25} : Rgb{104, 110, 118};
    });
    fill_rounded(target, fl, ft, fr, fb, 1.5, [](double, double) { return kFace; });
  }
  double inset = frame * 0.5;
  if (w > 8 * frame && h > 4 * frame)
    for (int i = 0; i < 4; ++i)
      draw_screw(target, i % 2 ? right - inset : left + inset, i / 2 ? bottom - inset : top + inset, screw);
}

void draw_label(raster::Image& target, int x, int y, int w, int h, const std::string& text,
                uint32_t rgb) {
  raster::TextStyle style;
  style.face = raster::FontFace::Arial;
  style.weight = 700;
  // Records hold colours as 0x00BBGGRR.
  style.text_colour = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  style.draw_background = false;
  raster::draw_text(target, x, y, w, h, text, style);
}

void dim(raster::Image& image, float brightness) {
  double k = std::clamp(double(brightness), 0.0, 1.0);
  uint32_t table[256];
  for (uint32_t c = 0; c < 256; ++c) table[c] = uint32_t(std::lround(c * k));
  for (uint32_t& p : image.pixels)
    p = (p & 0xFF000000u) | (table[(p >> 16) & 0xFF] << 16) | (table[(p >> 8) & 0xFF] << 8) | table[p & 0xFF];
}

}  // namespace host::panel
