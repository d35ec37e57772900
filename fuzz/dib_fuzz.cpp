// Bitmap decoding on arbitrary bytes: decode_dib must refuse or decode without
// reading past the input, and what decodes must convert and resample cleanly.
// The last two input bytes pick the scaled size (from 1/64 to 4 times each side)
// and the transparent flag; decode_dib ignores bytes past the bits anyway.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "host/raster/raster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  raster::IndexedBitmap bitmap;
  std::string error;
  if (!raster::decode_dib(std::span<const uint8_t>(data, size), bitmap, error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (bitmap.width <= 0 || bitmap.height <= 0 ||
      bitmap.indexes.size() != size_t(bitmap.width) * size_t(bitmap.height) || bitmap.palette.empty() ||
      bitmap.palette.size() > 256)
    std::abort();

  const uint8_t a = size >= 1 ? data[size - 1] : 0;
  const uint8_t b = size >= 2 ? data[size - 2] : 0;
  raster::Image image = raster::to_image(bitmap, a & 1);
  if (image.width != bitmap.width || image.height != bitmap.height) std::abort();

  // Sides from 1/64 to 4 times the source's, kept within 2048 to stay quick.
  auto side = [](int source, unsigned pick) {
    long long s = (static_cast<long long>(source) * (pick % 64 + 1) * 4) / 64;
    return static_cast<int>(s < 1 ? 1 : s > 2048 ? 2048 : s);
  };
  const int w = side(image.width, a >> 1);
  const int h = side(image.height, b);
  raster::Image scaled = raster::scale_image(image, w, h);
  if (scaled.width != w || scaled.height != h || scaled.pixels.size() != size_t(w) * size_t(h))
    std::abort();
  return 0;
}
