// Whether a string element's box shows its characters at some size: the text
// is drawn as the gauge painter draws a readout (a full readout of its
// character count, no background) into a scratch picture of the box, and any
// pixel drawn means it fits. The core's lint asks this through host/renderer.h.
#include <algorithm>
#include <string>

#include "host/raster/raster.h"

namespace host {

int text_fits(int width, int height, const std::string& font_face, int weight, int chars) {
  if (width <= 0 || height <= 0 || chars <= 0) return 0;
  raster::TextStyle style;
  style.face = raster::font_face_from_name(font_face);
  style.weight = std::clamp(weight, 0, 1000);
  if (raster::font_file(style.face, style.weight).empty()) return -1;
  // A box this large holds any readout; no need to draw it.
  constexpr int kLargeBox = 2048;
  if (width >= kLargeBox && height >= kLargeBox) return 1;
  const std::string sample(size_t(std::min(chars, 64)), '0');
  style.size_sample = sample;
  style.draw_background = false;
  style.text_colour = 0xFFFFFF;
  raster::Image box(std::min(width, kLargeBox), std::min(height, kLargeBox));
  raster::draw_text(box, 0, 0, width, height, sample, style);
  return std::any_of(box.pixels.begin(), box.pixels.end(), [](uint32_t p) { return p >> 24 != 0; }) ? 1 : 0;
}

}  // namespace host
