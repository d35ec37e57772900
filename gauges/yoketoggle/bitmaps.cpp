// The yoke toggle button's one bitmap: a square push button with a white
// control-yoke symbol on a near-black field, its corner pixels pure black.
#include "art/resource_list.h"

namespace {

using art::Canvas;
using art::PointF;
using art::Rgb;

constexpr int kSize = 19;

constexpr Rgb kEdgeColour{128, 128, 128};        // grey outer edge
constexpr Rgb kFrameColour{246, 246, 246};       // white frame
constexpr Rgb kBevelLightColour{196, 196, 196};  // grey bevel, lit top and left
constexpr Rgb kBevelDarkColour{112, 112, 112};   // grey bevel, shaded bottom and right
constexpr Rgb kFieldColour{20, 20, 22};          // near-black, never pure black
constexpr Rgb kSymbolColour{250, 250, 250};      // white yoke

// One square ring of pixels at `inset` from the edge; top and left sides take
// `top_left`, bottom and right sides `bottom_right`.
void ring(Canvas& c, int inset, Rgb top_left, Rgb bottom_right) {
  const int n = kSize - 2 * inset;
  c.fill_rect(inset, inset, n, 1, top_left);
  c.fill_rect(inset, inset, 1, n, top_left);
  c.fill_rect(inset, kSize - 1 - inset, n, 1, bottom_right);
  c.fill_rect(kSize - 1 - inset, inset, 1, n, bottom_right);
}

art::Bitmap8 paint_button() {
  Canvas c(kSize, kSize, kFieldColour);
  ring(c, 0, kEdgeColour, kEdgeColour);
  ring(c, 1, kBevelLightColour, kBevelDarkColour);  // outer bevel
  ring(c, 2, kFrameColour, kFrameColour);
  ring(c, 3, kBevelDarkColour, kBevelLightColour);  // inner bevel, sunk into the frame
  // The field is rows and columns 4 to 14; the yoke stands on its centre line x = 9.5.
  // Two upright horns with rounded tops, joined by a bar.
  c.fill_rounded_rect(5.0, 6.0, 2.0, 6.0, 1.0, kSymbolColour);
  c.fill_rounded_rect(12.0, 6.0, 2.0, 6.0, 1.0, kSymbolColour);
  c.fill_rect(5, 10, 9, 2, kSymbolColour);
  // The hub in the middle of the bar, and the column below it.
  c.fill_circle(9.5, 11.0, 2.4, kSymbolColour);
  c.fill_rect(9, 13, 1, 2, kSymbolColour);
  // Corners not drawn: the transparent flag rounds the button off.
  c.set(0, 0, art::kPureBlack);
  c.set(kSize - 1, 0, art::kPureBlack);
  c.set(0, kSize - 1, art::kPureBlack);
  c.set(kSize - 1, kSize - 1, art::kPureBlack);
  return art::quantize(c);
}

// ---- bitmaps ------------------------------------------------------------------
const art::BitmapRecipe kBitmaps[] = {
    {0x1000, "button: white yoke on a near-black field in a white bevelled frame, black corners",
     paint_button},
};

}  // namespace

std::span<const art::BitmapRecipe> module_bitmaps() { return kBitmaps; }
