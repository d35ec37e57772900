// Inline pixel arithmetic shared by the raster sources (not part of the
// raster interface). Pixels are premultiplied 0xAARRGGBB; two channels are
// worked on at once in the 16-bit lanes of a uint32 (0x00RR00BB and 0x00AA00GG).
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "host/raster/raster.h"

namespace raster::detail {

constexpr uint32_t kLanes = 0x00FF00FFu;

// True when the image's pixel vector really holds width * height pixels.
inline bool usable(const Image& image) {
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() >= size_t(image.width) * size_t(image.height);
}

// Each channel times m / 255, rounded (m in 0..255).
inline uint32_t mul255(uint32_t p, uint32_t m) {
  uint32_t rb = (p & kLanes) * m + 0x00800080u;
  rb = ((rb + ((rb >> 8) & kLanes)) >> 8) & kLanes;
  uint32_t ag = ((p >> 8) & kLanes) * m + 0x00800080u;
  ag = (ag + ((ag >> 8) & kLanes)) & ~kLanes;
  return rb | ag;
}

// Source-over of premultiplied pixels.
inline uint32_t over(uint32_t dst, uint32_t src) {
  const uint32_t a = src >> 24;
  if (a == 255) return src;
  if (a == 0) return dst;
  return src + mul255(dst, 255 - a);
}

// Linear mix of a and b with weight f / 256 on b (f in 0..255), rounded.
inline uint32_t lerp(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t g = 256 - f;
  const uint32_t rb = (((a & kLanes) * g + (b & kLanes) * f + 0x00800080u) >> 8) & kLanes;
  const uint32_t ag = (((a >> 8) & kLanes) * g + ((b >> 8) & kLanes) * f + 0x00800080u) & ~kLanes;
  return rb | ag;
}

// Colour channels times k / 256 (k in 0..256); alpha unchanged. Keeps the
// pixel premultiplied because colour only shrinks.
inline uint32_t dim(uint32_t p, uint32_t k) {
  const uint32_t rb = (((p & kLanes) * k) >> 8) & kLanes;
  const uint32_t g = (((p & 0x0000FF00u) * k) >> 8) & 0x0000FF00u;
  return (p & 0xFF000000u) | rb | g;
}

// Brightness as a 0..256 multiplier; 256 means unchanged. Out-of-range and
// non-finite values are held to 0..1 (brightening would break premultiplication).
inline uint32_t brightness_factor(float brightness) {
  if (!(brightness > 0.0f)) return 0;  // also NaN
  if (brightness >= 1.0f) return 256;
  return uint32_t(std::lround(brightness * 256.0f));
}

// Rectangles, taken by value for the raster sources' own use.
inline Rect intersect(Rect a, Rect b) { return intersection(a, b); }
inline Rect whole(const Image& image) { return Rect{0, 0, image.width, image.height}; }

// 0x00BBGGRR (record colours) to an opaque 0xFFRRGGBB.
inline uint32_t from_colorref(uint32_t bgr) {
  return 0xFF000000u | ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}

}  // namespace raster::detail
