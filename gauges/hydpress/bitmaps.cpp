// The hydraulic pressure gauge's bitmaps: the 0 to 4 dial and its needle.
#include <string>

#include "art/resource_list.h"

namespace {

using art::Canvas;
using art::Font;
using art::PointF;
using art::Rgb;

// ---- dial geometry ------------------------------------------------------------
constexpr double kCentreX = 125.5, kCentreY = 126.5;  // middle of pixel (125,126)
constexpr double kDiscRadius = 108.5;
constexpr double kScaleOuter = 106.0;    // outer end of every mark
constexpr double kMinorLength = 8.0;     // each 0.1 unit
constexpr double kHalfLength = 11.0;     // each half unit
constexpr double kWholeLength = 19.0;    // each whole unit
constexpr double kMinorWidth = 1.4;
constexpr double kHalfWidth = 2.6;
constexpr double kWholeWidth = 3.4;
constexpr double kNumeralRadius = 71.0;  // centre of the numerals
constexpr double kNumeralHeight = 15.0;
constexpr double kZeroDegrees = -135.0;  // mark 0, clockwise from straight up
constexpr double kDegreesPerMark = 6.75;

constexpr Rgb kDiscColour{20, 20, 22};      // near-black, never pure black
constexpr Rgb kRimColour{44, 44, 48};       // the dial's turned edge
constexpr Rgb kMarkColour{245, 245, 240};   // white
constexpr Rgb kLegendColour{232, 232, 226}; // lettering

art::Bitmap8 paint_dial() {
  Canvas c(250, 251);
  c.fill_circle(kCentreX, kCentreY, kDiscRadius, kRimColour);
  c.fill_circle(kCentreX, kCentreY, kDiscRadius - 1.6, kDiscColour);
  for (int k = 0; k <= 40; ++k) {
    const double degrees = kZeroDegrees + kDegreesPerMark * k;
    const bool whole = k % 10 == 0, half = !whole && k % 5 == 0;
    const double length = whole ? kWholeLength : half ? kHalfLength : kMinorLength;
    const double width = whole ? kWholeWidth : half ? kHalfWidth : kMinorWidth;
    c.radial_line(kCentreX, kCentreY, degrees, kScaleOuter - length, kScaleOuter, width,
                  kMarkColour);
    if (whole) {
      const PointF at = art::polar(kCentreX, kCentreY, degrees, kNumeralRadius);
      c.text(std::to_string(k / 10), at.x, at.y, kNumeralHeight, kMarkColour, Font::SansBold);
    }
  }
  c.text("HYDRAULIC", kCentreX, kCentreY + 31, 8.5, kLegendColour, Font::SansBold);
  c.text("PRESSURE", kCentreX, kCentreY + 44, 8.5, kLegendColour, Font::SansBold);
  c.text("PSI", kCentreX, kCentreY + 60, 9.5, kLegendColour, Font::SansBold);
  return art::quantize(c);
}

// ---- needle geometry ------------------------------------------------------------
constexpr double kPivotX = 38.5, kPivotY = 7.5;  // middle of pixel (38,7)
constexpr double kTipX = 131.0;                  // right edge of pixel (130,7)

constexpr Rgb kHubColour{74, 74, 78};        // dark grey hub and counterweight
constexpr Rgb kHubEdgeColour{50, 50, 54};
constexpr Rgb kCapColour{112, 112, 116};       // screw cap over the pivot
constexpr Rgb kPointerColour{238, 226, 184}; // cream

art::Bitmap8 paint_needle() {
  Canvas c(131, 16);
  // Cream pointer, from under the hub to the tip.
  // Broad along most of its length, then a sharp taper to the tip.
  const PointF pointer[] = {{kPivotX, kPivotY - 2.9},
                            {kTipX - 28.0, kPivotY - 1.9},
                            {kTipX - 1.0, kPivotY - 0.6},
                            {kTipX, kPivotY},
                            {kTipX - 1.0, kPivotY + 0.6},
                            {kTipX - 28.0, kPivotY + 1.9},
                            {kPivotX, kPivotY + 2.9}};
  c.fill_polygon(pointer, kPointerColour);
  // Counterweight: a bar to a rounded weight at the left end.
  c.fill_rounded_rect(8.0, kPivotY - 2.2, kPivotX - 8.0, 4.4, 1.0, kHubColour);
  c.fill_rounded_rect(1.0, kPivotY - 4.5, 16.0, 9.0, 3.5, kHubEdgeColour);
  c.fill_rounded_rect(1.8, kPivotY - 3.7, 14.4, 7.4, 2.8, kHubColour);
  // Hub over the pivot.
  c.fill_circle(kPivotX, kPivotY, 5.5, kHubEdgeColour);
  c.fill_circle(kPivotX, kPivotY, 4.7, kHubColour);
  c.fill_circle(kPivotX, kPivotY, 2.0, kCapColour);
  return art::quantize(c);
}

// ---- bitmaps ------------------------------------------------------------------
const art::BitmapRecipe kBitmaps[] = {
    {0x1000, "dial: 0 to 4 scale, HYDRAULIC PRESSURE PSI, on a near-black disc", paint_dial},
    {0x2000, "needle: dark grey hub and counterweight, cream pointer to the right", paint_needle},
};

}  // namespace

std::span<const art::BitmapRecipe> module_bitmaps() { return kBitmaps; }
