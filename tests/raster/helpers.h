// Small image helpers shared by the raster tests.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>

#include "host/raster/raster.h"

namespace rastertest {

inline uint32_t alpha(uint32_t p) { return p >> 24; }
inline uint32_t red(uint32_t p) { return (p >> 16) & 0xFF; }
inline uint32_t green(uint32_t p) { return (p >> 8) & 0xFF; }
inline uint32_t blue(uint32_t p) { return p & 0xFF; }
inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Largest difference of any channel between two pixels.
inline int channel_distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s < 32; s += 8) d = std::max(d, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return d;
}

// Fills the pixels of the disc (cx, cy, r), pixel centres at +0.5, exactly.
inline void disc(raster::Image& image, double cx, double cy, double r, uint32_t colour) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r) image.at(x, y) = colour;
}

inline void rect(raster::Image& image, int x, int y, int w, int h, uint32_t colour) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (i >= 0 && j >= 0 && i < image.width && j < image.height) image.at(i, j) = colour;
}

// Every level of vector code, so a test can check each path draws alike.
struct SimdLevel {
  raster::Simd level;
  const char* name;
};
inline constexpr SimdLevel kSimdLevels[] = {
    {raster::Simd::Best, "best vector code"}, {raster::Simd::Sse2, "SSE2"}, {raster::Simd::None, "no vector code"}};

// Sets a level for one scope and puts the default back afterwards.
struct SimdScope {
  explicit SimdScope(raster::Simd level) { raster::set_simd(level); }
  ~SimdScope() { raster::set_simd(raster::Simd::Best); }
};

// Where pictures for a person to look at go.
inline std::string picture_path(const std::string& name) {
  return std::string(GAUGESET_BINARY_DIR) + "/raster_pictures/" + name;
}

}  // namespace rastertest
