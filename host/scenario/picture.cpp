#include "host/scenario/picture.h"

#include <algorithm>
#include <cstdlib>

namespace scenario {

namespace {
constexpr uint32_t kMark = 0xFFFF00FF;  // opaque magenta

int channel(uint32_t p, int shift) { return int(p >> shift & 0xFF); }

int largest_difference(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift <= 24; shift += 8) d = std::max(d, std::abs(channel(a, shift) - channel(b, shift)));
  return d;
}

// A premultiplied pixel over white, then faded two thirds of the way to white.
uint32_t faded(uint32_t p) {
  uint32_t out = 0xFF000000;
  const int alpha = channel(p, 24);
  for (int shift = 0; shift <= 16; shift += 8) {
    int over_white = channel(p, shift) + (255 - alpha);
    out |= uint32_t(255 - (255 - over_white) / 3) << shift;
  }
  return out;
}
}  // namespace

// Measured on the shipped gauges at design size (tests/golden): the hydraulic
// needle turned by one degree changes 460 pixels by more than 8 levels, by
// half a degree 343; its pivot moved by one pixel 516, moved one pixel along
// the needle 137; the ADF needle turned by a degree 1489. Filtering noise is a
// few levels on a few pixels.
PictureTolerance picture_tolerance() { return {.levels = 8, .pixels = 16}; }

PictureDiff compare_pictures(const raster::Image& got, const raster::Image& reference,
                             const PictureTolerance& tolerance) {
  PictureDiff d;
  d.same_size = got.width == reference.width && got.height == reference.height;
  const int w = std::max(got.width, reference.width), h = std::max(got.height, reference.height);
  d.marked = raster::Image(std::max(w, 0), std::max(h, 0), 0xFFFFFFFF);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool in_got = x < got.width && y < got.height;
      const bool in_reference = x < reference.width && y < reference.height;
      int delta = 255;
      if (in_got && in_reference) delta = largest_difference(got.at(x, y), reference.at(x, y));
      d.largest = std::max(d.largest, delta);
      const bool differs = delta > tolerance.levels;
      if (differs) ++d.differing;
      d.marked.at(x, y) = differs ? kMark : in_got ? faded(got.at(x, y)) : 0xFFFFFFFF;
    }
  return d;
}

}  // namespace scenario
