// Bitmaps of the element-kinds test module: flat colours so tests can find them.
#include "art/resource_list.h"

namespace {
using art::Bitmap8;
using art::Canvas;
using art::Rgb;

constexpr Rgb kGrey{90, 90, 90}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255},
    kWhite{255, 255, 255}, kMagenta{255, 0, 255}, kCyan{0, 255, 255}, kOrange{255, 128, 0};

Bitmap8 root() {  // 140 x 100 grey with a pure black (transparent) top-left square
  Canvas c(140, 100, kGrey);
  c.fill_rect(0, 0, 4, 4, art::kPureBlack);
  return art::quantize(c);
}
Bitmap8 needle() {  // 40 x 7 bar pointing right, pivot (5,3), white tip at x 36..39
  Canvas c(40, 7);
  c.fill_rect(0, 2, 36, 3, kRed);
  c.fill_rect(36, 2, 4, 3, kWhite);
  return art::quantize(c);
}
Bitmap8 slider() {  // 6 x 6 green block
  Canvas c(6, 6, kGreen);
  return art::quantize(c);
}
Bitmap8 frame(Rgb colour) {
  Canvas c(10, 10, colour);
  return art::quantize(c);
}
Bitmap8 card() {  // 128 x 128: blue with a white mark at the top (heading 0), red at the right (90)
  Canvas c(128, 128, kBlue);
  c.fill_rect(60, 4, 8, 16, kWhite);
  c.fill_rect(108, 60, 16, 8, kRed);
  c.fill_rect(60, 108, 8, 16, kGreen);
  c.fill_rect(4, 60, 16, 8, kOrange);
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
Bitmap8 marker() {  // 8 x 8 magenta
  Canvas c(8, 8, kMagenta);
  return art::quantize(c);
}

Bitmap8 dial_needle() {  // 24 x 5 orange bar pointing right, pivot (2,2), cyan tip at x 18..23
  Canvas c(24, 5);
  c.fill_rect(0, 1, 18, 3, kOrange);
  c.fill_rect(18, 1, 6, 3, kCyan);
  return art::quantize(c);
}

const art::BitmapRecipe kBitmaps[] = {
    {0x100, "grey root", root},
    {0x200, "needle bar", needle},
    {0x300, "slider block", slider},
    {0x400, "icon frame 0 red", [] { return frame(kRed); }},
    {0x403, "icon frame 1 green", [] { return frame(kGreen); }},
    {0x406, "icon frame 2 blue", [] { return frame(kBlue); }},
    {0x409, "icon frame 3 cyan", [] { return frame(kCyan); }},
    {0x500, "card", card},
    {0x503, "card mask", mask},
    {0x600, "marker", marker},
    {0x700, "calibrated needle", dial_needle},
};
}  // namespace

std::span<const art::BitmapRecipe> module_bitmaps() { return kBitmaps; }
