// Bitmaps of the lint fixture gauges: flat shapes of the sizes the records
// expect. 0x700 is a sprite texture whose mask (0x703) is left out on purpose.
#include "art/resource_list.h"

namespace {
using art::Bitmap8;
using art::Canvas;
using art::Rgb;

constexpr Rgb kGrey{90, 90, 90}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

Bitmap8 flat(int w, int h, Rgb colour) {
  Canvas c(w, h, colour);
  return art::quantize(c);
}
Bitmap8 mask() {  // 64 x 64 disc of radius 30 in (1,1,1)
  Canvas c(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      double dx = x + 0.5 - 32, dy = y + 0.5 - 32;
      if (dx * dx + dy * dy <= 30.0 * 30.0) c.set(x, y, art::kMaskColour);
    }
  return art::quantize(c);
}

const art::BitmapRecipe kBitmaps[] = {
    {0x100, "140 x 100 grey face", [] { return flat(140, 100, kGrey); }},
    {0x200, "40 x 7 red needle", [] { return flat(40, 7, kRed); }},
    {0x300, "6 x 6 green slider", [] { return flat(6, 6, kGreen); }},
    {0x400, "icon frame 0", [] { return flat(10, 10, kRed); }},
    {0x403, "icon frame 1", [] { return flat(10, 10, kGreen); }},
    {0x500, "128 x 128 blue card", [] { return flat(128, 128, kBlue); }},
    {0x503, "card mask", mask},
    {0x700, "a card without its mask", [] { return flat(128, 128, kBlue); }},
};
}  // namespace

std::span<const art::BitmapRecipe> module_bitmaps() { return kBitmaps; }
