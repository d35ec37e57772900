// The exact bilinear reference that the renderer's turned images are held to,
// shared by the raster tests and the benchmark: premultiplied channels as
// doubles, sampled in pixel-index space (centres at integers), clear outside.
#pragma once
#include <cmath>
#include <cstdint>

#include "host/raster/raster.h"

namespace rasterref {

struct Px {
  double a, r, g, b;
};

inline Px unpack(uint32_t p) {
  return {double(p >> 24), double((p >> 16) & 0xFF), double((p >> 8) & 0xFF), double(p & 0xFF)};
}

inline Px bilinear(const raster::Image& src, double u, double v) {
  const int i = int(std::floor(u)), j = int(std::floor(v));
  const double fx = u - i, fy = v - j;
  Px out{0, 0, 0, 0};
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) {
      const int x = i + dx, y = j + dy;
      if (x < 0 || y < 0 || x >= src.width || y >= src.height) continue;
      const double w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
      const Px p = unpack(src.at(x, y));
      out.a += w * p.a, out.r += w * p.r, out.g += w * p.g, out.b += w * p.b;
    }
  return out;
}

}  // namespace rasterref
