// The full-colour BMP reader (panel backgrounds) on arbitrary bytes: refused
// with a reason, or an opaque image whose size agrees with its pixels.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "host/raster/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  raster::Image image;
  std::string error;
  if (!raster::decode_bmp(std::span<const uint8_t>(data, size), image, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (image.width < 1 || image.height < 1 || image.pixels.size() != size_t(image.width) * size_t(image.height))
    std::abort();
  for (uint32_t p : image.pixels)
    if (p >> 24 != 0xFF) std::abort();
  return 0;
}
