// Rectangles and whole areas: intersection, union, fills and copies.
#include <algorithm>
#include <cstring>

#include "host/raster/pixel.h"
#include "host/raster/raster.h"

namespace raster {

using detail::intersect;
using detail::whole;

void fill(Image& target, uint32_t rgb) {
  // The top byte of `rgb` is dropped and alpha forced to opaque: 0x12345678 is stored as
  // 0xFF345678.
  std::fill(target.pixels.begin(), target.pixels.end(), 0xFF000000u | (rgb & 0xFFFFFFu));
}

Rect intersection(const Rect& a, const Rect& b) {
  const Rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  // Disjoint inputs give inverted edges (x spans 0..10 and 20..30 give 20..10), so any empty
  // result becomes the default Rect.
  return r.empty() ? Rect{} : r;
}

Rect bounding_union(const Rect& a, const Rect& b) {
  // An empty rectangle's coordinates must not stretch the union, so the other one is returned
  // alone.
  if (a.empty()) return b.empty() ? Rect{} : b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

void copy_area(Image& target, const Image& source, const Rect& area) {
  if (!detail::usable(target) || !detail::usable(source) || target.width != source.width ||
      target.height != source.height)
    return;
  // Sizes are equal here, so clipping to the target bounds the source too, and one offset serves
  // both.
  const Rect r = intersect(area, whole(target));
  for (int y = r.y0; y < r.y1; ++y) {
    const size_t at = size_t(y) * target.width + r.x0;
    std::memcpy(&target.pixels[at], &source.pixels[at], size_t(r.x1 - r.x0) * 4);
  }
}

// Stores `pixel` as given, alpha included, without blending.
void fill_area(Image& target, const Rect& area, uint32_t pixel) {
  if (!detail::usable(target)) return;
  const Rect r = intersect(area, whole(target));
  for (int y = r.y0; y < r.y1; ++y)
    std::fill_n(&target.pixels[size_t(y) * target.width + r.x0], r.x1 - r.x0, pixel);
}

}  // namespace raster
