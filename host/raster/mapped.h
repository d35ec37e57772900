// Drawing an image through an inverse mapping: the shared interface of the
// turned, stretched and sprite drawings (turned.cpp) and the rows that draw
// them (mapped.cpp). Not part of the raster interface.
#pragma once
#include "host/raster/raster.h"

namespace raster::detail {

// Where each target pixel samples the source, in source pixel-index space
// (pixel centres at integers): u = u0 + x * dux + y * duy, v likewise, for the
// target pixel (x, y).
struct Mapping {
  double u0, dux, duy;
  double v0, dvx, dvy;
};

// Draws `source` through the mapping onto the pixels of `window` (already
// inside the target) that lie in `clip`, optionally through a mask positioned
// at (mask_x, mask_y). With `measure`, draws nothing and sets it to a
// rectangle holding every pixel the drawing writes.
void draw_mapped(Image& target, const Image& source, const Mapping& m, Rect window, Rect clip,
                 const Image* mask, int mask_x, int mask_y, float brightness, Rect* measure = nullptr);

}  // namespace raster::detail
