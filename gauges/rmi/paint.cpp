// Painting shared by the bitmaps of the three radio magnetic indicators.
#include "paint.h"

#include <cstdint>
#include <vector>

namespace rmi_paint {

namespace {

constexpr art::Rgb kCardDisc{14, 14, 16};
constexpr art::Rgb kCardSurround{0, 30, 4};
constexpr art::Rgb kHub{40, 40, 44};
constexpr art::Rgb kHubRim{92, 92, 98};
constexpr art::Rgb kFlagRed{206, 26, 22};
constexpr art::Rgb kFlagSpeckle{255, 150, 30};

art::Canvas flag_canvas() {
  art::Canvas canvas(37, 50);
  const art::PointF shape[] = {{1.5, 47.5}, {20.5, 47.5}, {35.5, 2.5}, {16.5, 2.5}};
  canvas.fill_polygon(shape, kFlagRed);
  // Orange speckles over the lower left, on fully red pixels only, from a fixed
  // sequence so every build paints the same flag.
  uint32_t seed = 12345;
  // The unsigned product wraps modulo 2^32 by design, and the result comes from the upper 16 bits.
  // The first call, next(16), gives 12, so the first x is 14.
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(range));
  };
  for (int i = 0; i < 90; ++i) {
    // Each pass draws x before y; swapping them would change the whole pattern. The ranges are 2
    // to 17 and 28 to 47.
    const int x = 2 + next(16), y = 28 + next(20);
    // The exact colour test skips the background, blended edge pixels and spots already speckled,
    // so fewer than 90 may appear.
    if (canvas.get(x, y) == kFlagRed) canvas.set(x, y, kFlagSpeckle);
  }
  return canvas;
}

}  // namespace

art::Bitmap8 black(int width, int height) { return art::quantize(art::Canvas(width, height)); }

art::Bitmap8 mask_disc(int width, int height, double cx, double cy, double radius) {
  art::Canvas canvas(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Distances run from pixel centres. With cx = 150 and radius 128, column 22 is 127.5 away
      // and can be set, while column 21 at 128.5 cannot.
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (dx * dx + dy * dy <= radius * radius) canvas.set(x, y, art::kMaskColour);
    }
  return art::quantize(canvas);
}

art::Bitmap8 vor_card() {
  constexpr double c = 128.0;
  art::Canvas canvas(256, 256, kCardSurround);
  canvas.fill_circle(c, c, 128.0, kCardDisc);
  for (int i = 0; i < 72; ++i) {
    // Even steps fall on multiples of 10 degrees and get the longer, thicker mark; i = 3 is 15
    // degrees and gets the short one.
    const bool tens = i % 2 == 0;
    canvas.radial_line(c, c, 5.0 * i, tens ? 108.0 : 117.0, 126.5, tens ? 2.4 : 1.8, kWhite);
  }
  static const char* const kLabels[] = {"N", "3", "6", "E", "12", "15", "S", "21", "24", "W", "30", "33"};
  for (int i = 0; i < 12; ++i) {
    const double heading = 30.0 * i;
    // Every third label falls on a multiple of 90 degrees, which is where kLabels holds N, E, S
    // and W.
    const bool letter = i % 3 == 0;
    const art::PointF at = art::polar(c, c, heading, letter ? 93.0 : 94.0);
    canvas.text(kLabels[i], at.x, at.y, letter ? 19.0 : 15.0, kWhite, art::Font::SansBold, heading);
  }
  return art::quantize(canvas);
}

art::Bitmap8 bar_needle(const BarNeedle& n) {
  art::Canvas canvas(n.width, n.height);
  const double a = n.pivot_y + 0.5;  // the pivot pixel's centre row
  const double tip = n.width;
  const art::PointF outer[] = {
      {n.tail_from, a - n.tail_half}, {n.bar_from, a - n.tail_half}, {n.bar_from, a - n.bar_half},
      {n.bar_to, a - n.bar_half},     {n.bar_to, a - n.head_half},   {tip, a},
      {n.bar_to, a + n.head_half},    {n.bar_to, a + n.bar_half},    {n.bar_from, a + n.bar_half},
      {n.bar_from, a + n.tail_half},  {n.tail_from, a + n.tail_half},
  };
  // The whole silhouette is filled first; the smaller dark shape painted over it leaves the
  // outline, and the head stays solid because the inside ends before bar_to.
  canvas.fill_polygon(outer, n.colour);
  const double o = n.outline;
  // The outline must be thinner than tail_half, or the inside turns over. For needle 1 of rmivor
  // the half-heights are 4.5 - 2.5 = 2.0 and 7.5 - 2.5 = 5.0.
  const art::PointF inner[] = {
      {n.tail_from + o, a - (n.tail_half - o)}, {n.bar_from + o, a - (n.tail_half - o)},
      {n.bar_from + o, a - (n.bar_half - o)},   {n.bar_to - o, a - (n.bar_half - o)},
      {n.bar_to - o, a + (n.bar_half - o)},     {n.bar_from + o, a + (n.bar_half - o)},
      {n.bar_from + o, a + (n.tail_half - o)},  {n.tail_from + o, a + (n.tail_half - o)},
  };
  canvas.fill_polygon(inner, kNeedleDark);
  return art::quantize(canvas);
}

art::Bitmap8 line_needle(const LineNeedle& n) {
  art::Canvas canvas(n.width, n.height);
  const double a = n.pivot_y + 0.5;
  // An odd line_rows centres the line on the pivot row: 15 - 5 / 2 = 13 covers rows 13 to 17. An
  // even count would sit half a row high.
  canvas.fill_rect(0, n.pivot_y - n.line_rows / 2, n.width, n.line_rows, n.colour);
  const art::PointF head[] = {{n.head_from, a - n.head_half}, {n.head_to, a}, {n.head_from, a + n.head_half}};
  canvas.fill_polygon(head, n.colour);
  // The hub goes on after the line to cover it, and the second, smaller disc leaves a rim 1.5
  // pixels wide.
  canvas.fill_circle(n.pivot_x + 0.5, a, n.hub_radius, kHubRim);
  canvas.fill_circle(n.pivot_x + 0.5, a, n.hub_radius - 1.5, kHub);
  return art::quantize(canvas);
}

art::Bitmap8 word(int width, int height, std::string_view text, double left, double top,
                  double right, double bottom) {
  art::Canvas canvas(width, height);
  double cap = bottom - top;
  const double ink_width = canvas.text_width(text, cap, art::Font::SansBold);
  // Text too wide for the box is shrunk in proportion, so ink 100 wide in a box of 93 takes the
  // cap height from 33 to 30.69. Narrow text is not stretched.
  if (ink_width > right - left) cap *= (right - left) / ink_width;
  canvas.text(text, (left + right) / 2, (top + bottom) / 2, cap, kWhite, art::Font::SansBold);
  return art::quantize(canvas);
}

art::Bitmap8 flag_left() { return art::quantize(flag_canvas()); }

art::Bitmap8 flag_right() {
  // The fixed seed repeats the same speckles here, which makes the mirrored flag match the left
  // one pixel for pixel.
  art::Canvas canvas = flag_canvas();
  canvas.mirror_horizontal();
  return art::quantize(canvas);
}

}  // namespace rmi_paint
