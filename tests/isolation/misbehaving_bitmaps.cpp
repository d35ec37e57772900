// Bitmaps of the misbehaving test gauge: a grey face and a white needle.
#include "art/resource_list.h"

namespace {
using art::Bitmap8;
using art::Canvas;

Bitmap8 face() {
  Canvas c(40, 40, art::Rgb{90, 90, 90});
  return art::quantize(c);
}
Bitmap8 needle() {
  Canvas c(16, 5);
  c.fill_rect(0, 1, 16, 3, art::Rgb{255, 255, 255});
  return art::quantize(c);
}

const art::BitmapRecipe kBitmaps[] = {
    {0x100, "face", face},
    {0x200, "needle", needle},
};
}  // namespace

std::span<const art::BitmapRecipe> module_bitmaps() { return kBitmaps; }
