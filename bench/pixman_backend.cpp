// pixman behind the painters' drawing operations: bilinear, source-over,
// composited over the drawing's bounding box cut to the clip.
#include "bench/pixman_backend.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace bench {
namespace {

using raster::Rect;

// Wrappers of the images' pixels, made once per buffer.
pixman_image_t* wrap(const raster::Image& image) {
  // The key holds the size as well as the address, so a buffer reallocated at the same address
  // with other dimensions gets a wrapper of its own. The map has no lock, so all drawing must stay
  // on one thread.
  static std::map<std::tuple<const uint32_t*, int, int>, pixman_image_t*> cache;
  const auto key = std::make_tuple(image.pixels.data(), image.width, image.height);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // The stride is in bytes, four per pixel, so rows must follow each other without padding. The
  // const_cast is there because pixman takes writable bits; a source is only read, while a target
  // is written through the same kind of wrapper.
  pixman_image_t* p = pixman_image_create_bits(PIXMAN_a8r8g8b8, image.width, image.height,
                                               const_cast<uint32_t*>(image.pixels.data()), image.width * 4);
  cache.emplace(key, p);
  return p;
}

// 16.16 fixed point: 0.5 becomes 32768. Values must stay within about ±32768 or they do not fit.
pixman_fixed_t fx(double v) { return pixman_double_to_fixed(v); }

// Source point = m * target point + t (continuous coordinates).
struct Affine {
  double a, b, c, d, tx, ty;
};

// Pixman carries each target pixel's centre through this matrix, so the continuous coordinates of
// Affine go in without a half-pixel correction. The last row, 0 0 1, keeps the map affine.
void set_transform(pixman_image_t* src, const Affine& m) {
  pixman_transform_t t;
  t.matrix[0][0] = fx(m.a), t.matrix[0][1] = fx(m.b), t.matrix[0][2] = fx(m.tx);
  t.matrix[1][0] = fx(m.c), t.matrix[1][1] = fx(m.d), t.matrix[1][2] = fx(m.ty);
  t.matrix[2][0] = 0, t.matrix[2][1] = 0, t.matrix[2][2] = pixman_fixed_1;
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
}

// Wrappers are cached and keep their state, so a plain copy must first clear what an earlier
// turned drawing of the same image left behind.
void reset_transform(pixman_image_t* src) {
  pixman_image_set_transform(src, nullptr);
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
}

// The target box a source of w x h reaches through the inverse map m.
Rect forward_box(const Affine& m, int w, int h) {
  const double det = m.a * m.d - m.b * m.c;
  // Written as "not greater" so that a NaN determinant leaves here too, before the divisions
  // below.
  if (!(std::fabs(det) > 1e-12)) return {};
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
  for (double u : {0.0, double(w)})
    for (double v : {0.0, double(h)}) {
      // Solves source = m * target + t for the target at each corner. With a = d = 2, b = c = 0
      // and tx = -100, a source 10 wide gives x = 200 / 4 = 50 and 220 / 4 = 55.
      const double du = u - m.tx, dv = v - m.ty;
      const double x = (m.d * du - m.b * dv) / det, y = (-m.c * du + m.a * dv) / det;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  // Converting a double beyond int's range is undefined, so huge coordinates are held at 1e9,
  // which leaves room for the extra pixel.
  const auto held = [](double v) { return int(std::clamp(v, -1e9, 1e9)); };
  // The extra pixel on each side makes room for the soft edge of bilinear sampling: 50 to 55
  // becomes 49 to 56.
  return {held(std::floor(x0)) - 1, held(std::floor(y0)) - 1, held(std::ceil(x1)) + 1, held(std::ceil(y1)) + 1};
}

// The result lies inside the target whatever box and clip are, so callers can hand it to pixman
// once they have checked that it is not empty.
Rect cut(const raster::Image& target, const Rect& box, const Rect& clip) {
  return raster::intersection(raster::intersection(box, clip), Rect{0, 0, target.width, target.height});
}

void composite_transformed(raster::Image& target, const raster::Image& source, const Affine& m, const Rect& clip) {
  const Rect r = cut(target, forward_box(m, source.width, source.height), clip);
  if (r.empty()) return;
  pixman_image_t* src = wrap(source);
  set_transform(src, m);
  // The source origin equals the target origin, so the transform receives absolute target
  // coordinates. Where the box reaches beyond the source, pixman reads transparent pixels and
  // source-over leaves the target as it was.
  pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, wrap(target), r.x0, r.y0, 0, 0, r.x0, r.y0,
                           r.x1 - r.x0, r.y1 - r.y0);
}

void blit(raster::Image& target, const raster::Image& source, int x, int y, const raster::DrawOptions& o) {
  if (o.brightness < 1.0f) return raster::blit(target, source, x, y, o);
  if (target.empty() || source.empty()) return;
  // The cut may move the left or top edge, and the source offset below follows it: with x = -5,
  // r.x0 is 0 and reading starts at source column 5.
  const Rect r = cut(target, Rect{x, y, x + source.width, y + source.height}, o.clip);
  if (r.empty()) return;
  pixman_image_t* src = wrap(source);
  reset_transform(src);
  pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, wrap(target), r.x0 - x, r.y0 - y, 0, 0, r.x0, r.y0,
                           r.x1 - r.x0, r.y1 - r.y0);
}

// Source point (px, py) lands on target point (ax, ay), and positive degrees turn clockwise on
// screen, y pointing down: at 90 degrees a point 10 right of the pivot lands 10 below (ax, ay).
void draw_rotated(raster::Image& target, const raster::Image& source, double px, double py, double ax, double ay,
                  double degrees, const raster::DrawOptions& o) {
  if (o.brightness < 1.0f) return raster::draw_rotated(target, source, px, py, ax, ay, degrees, o);
  if (target.empty() || source.empty()) return;
  const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
  // source = pivot + R(-a) (target - at)
  composite_transformed(target, source, {c, s, -s, c, px - c * ax - s * ay, py + s * ax - c * ay}, o.clip);
}

// The stretch acts along the target's axes, after the turn. With sx = 2 and 90 degrees, a point 10
// above the pivot turns to 10 right of (ax, ay) and is then stretched to 20 right.
void draw_rotated_stretched(raster::Image& target, const raster::Image& source, double px, double py, double ax,
                            double ay, double degrees, double sx, double sy, const raster::DrawOptions& o) {
  if (o.brightness < 1.0f)
    return raster::draw_rotated_stretched(target, source, px, py, ax, ay, degrees, sx, sy, o);
  if (target.empty() || source.empty()) return;
  const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
  // The matrix maps target to source, so it needs the inverse factors; sx and sy must not be zero.
  const double ix = 1 / sx, iy = 1 / sy;
  // source = pivot + R(-a) S^-1 (target - at)
  const double a = c * ix, b = s * iy, cc = -s * ix, d = c * iy;
  composite_transformed(target, source, {a, b, cc, d, px - a * ax - b * ay, py - cc * ax - d * ay}, o.clip);
}

// Here sx and sy are texture pixels per target pixel, so larger values shrink the picture: at 0
// degrees with sx = 2, a target point 10 right of cx reads 20 right of the texture's centre.
// Positive degrees turn the texture the opposite way from draw_rotated.
void draw_sprite(raster::Image& target, const raster::Image& texture, double sx, double sy, const raster::Image& mask,
                 int mx, int my, double cx, double cy, double degrees, const raster::DrawOptions& o) {
  if (o.brightness < 1.0f) return raster::draw_sprite(target, texture, sx, sy, mask, mx, my, cx, cy, degrees, o);
  if (target.empty() || texture.empty() || mask.empty()) return;
  // The mask alone bounds the drawing, so no forward box of the texture is needed.
  const Rect r = cut(target, Rect{mx, my, mx + mask.width, my + mask.height}, o.clip);
  if (r.empty()) return;
  const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
  const double tcx = texture.width / 2.0, tcy = texture.height / 2.0;
  // texture = centre + S R(a) (target - centre)
  const double a = sx * c, b = -sx * s, cc = sy * s, d = sy * c;
  pixman_image_t* src = wrap(texture);
  set_transform(src, {a, b, cc, d, tcx - a * cx - b * cy, tcy - cc * cx - d * cy});
  pixman_image_t* msk = wrap(mask);
  reset_transform(msk);
  // Source and mask use different origins: the texture goes through its transform from target
  // coordinates, while the mask is read from its own corner.
  pixman_image_composite32(PIXMAN_OP_OVER, src, msk, wrap(target), r.x0, r.y0, r.x0 - mx, r.y0 - my, r.x0, r.y0,
                           r.x1 - r.x0, r.y1 - r.y0);
}

// Copies between the same coordinates of two images of equal size, alpha included; when the sizes
// differ it does nothing.
void copy_area(raster::Image& target, const raster::Image& source, const raster::Rect& area) {
  const Rect r = cut(target, area, raster::kEverywhere);
  if (r.empty() || source.width != target.width || source.height != target.height) return;
  pixman_image_t* src = wrap(source);
  reset_transform(src);
  pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, wrap(target), r.x0, r.y0, 0, 0, r.x0, r.y0,
                           r.x1 - r.x0, r.y1 - r.y0);
}

// Unlike blit, this overwrites: transparent source pixels replace the target's too, and there is
// no blending.
void replace(raster::Image& target, const raster::Image& source, int x, int y, const raster::Rect& clip) {
  const Rect r = cut(target, Rect{x, y, x + source.width, y + source.height}, clip);
  if (r.empty()) return;
  pixman_image_t* src = wrap(source);
  reset_transform(src);
  pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, wrap(target), r.x0 - x, r.y0 - y, 0, 0, r.x0, r.y0,
                           r.x1 - r.x0, r.y1 - r.y0);
}

// The base copied, then every layer blitted over it.
void compose_layers(raster::Image& target, const raster::Image& base, const raster::Rect& area,
                    std::span<const raster::Layer> layers) {
  const Rect r = cut(target, area, raster::kEverywhere);
  if (r.empty()) return;
  bench::copy_area(target, base, r);
  // Later layers cover earlier ones, and entries without a picture are skipped. The clip to r
  // matters because only r was refreshed from the base; blending outside it would build up on old
  // pixels. The bench:: prefix keeps argument-dependent lookup from also finding raster::blit,
  // which would make the call ambiguous.
  for (const raster::Layer& l : layers)
    if (l.picture) bench::blit(target, *l.picture, l.x, l.y, raster::DrawOptions{.clip = r});
}

// Designated initialisers must keep the order in which DrawBackend declares its members.
const host::render::DrawBackend kPixman = {
    .blit = blit,
    .draw_rotated = draw_rotated,
    .draw_rotated_stretched = draw_rotated_stretched,
    .draw_sprite = draw_sprite,
    .draw_text = raster::draw_text,
    .compose_layers = compose_layers,
    .replace = replace,
};

}  // namespace

const host::render::DrawBackend& pixman_backend() { return kPixman; }

}  // namespace bench
