// Golden pictures: a snapshot compared with a reference picture, with a
// tolerance that lets filtering noise through (a few levels per channel on a
// few pixels) and fails a needle turned by one degree or a pivot moved by one
// pixel (tests/golden measures both).
#pragma once
#include "host/raster/raster.h"

namespace scenario {

struct PictureTolerance {
  int levels = 0;   // a channel (alpha included) differing by at most this is noise
  long pixels = 0;  // at most this many pixels may differ by more
};
// The tolerance of `expect picture`.
PictureTolerance picture_tolerance();

struct PictureDiff {
  bool same_size = true;
  long differing = 0;  // pixels with a channel beyond the tolerance's levels
  int largest = 0;     // the largest channel difference of any pixel
  raster::Image marked;  // a faded copy of `got` with every differing pixel marked
  bool matches(const PictureTolerance& t) const { return same_size && differing <= t.pixels; }
};

// Pixel by pixel; pictures of different sizes never match (the marked copy
// then covers both, everything outside the smaller one marked).
PictureDiff compare_pictures(const raster::Image& got, const raster::Image& reference,
                             const PictureTolerance& tolerance);

}  // namespace scenario
