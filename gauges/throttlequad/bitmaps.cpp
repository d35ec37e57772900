// The throttle quadrant's bitmaps: the invisible background, the left lever's
// grip and cross-bar piece, and the right lever's, their exact mirror images.
#include <algorithm>
#include <cmath>
#include <vector>

#include "art/resource_list.h"

namespace {

using art::Canvas;
using art::PointF;
using art::Rgb;

// ---- shading --------------------------------------------------------------------
// A cylinder's colour across its width, t from 0 (one edge) to 1 (the other):
// dark at both edges, brightest on a highlight a little off centre.
Rgb cylinder(double t, Rgb edge, Rgb body, Rgb highlight, double highlight_at) {
  t = std::clamp(t, 0.0, 1.0);
  auto mix = [](Rgb a, Rgb b, double f) {
    auto ch = [f](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * f)); };
    return Rgb{ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
  };
  const double d = std::abs(t - highlight_at) / (t < highlight_at ? highlight_at : 1 - highlight_at);
  const double light = std::cos(std::min(d, 1.0) * 1.5707963267948966);  // 1 on the highlight
  return light > 0.6 ? mix(body, highlight, (light - 0.6) / 0.4) : mix(edge, body, light / 0.6);
}

// Coverage of a shape: painted white on a black canvas of the same size.
struct Coverage {
  Canvas mask;
  explicit Coverage(int w, int h) : mask(w, h) {}
  double at(int x, int y) const { return mask.get(x, y).r / 255.0; }
};

// Blends a shaded shape into `c`: `cover` says where the shape is, `shade`
// gives its colour at each pixel.
template <class Shade>
void paint_shape(Canvas& c, const Coverage& cover, Shade shade) {
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const double a = cover.at(x, y);
      if (a > 0) c.blend_pixel(x, y, shade(x, y), a);
    }
}

// An index-exact left-right mirror image on the same palette.
art::Bitmap8 mirrored(const art::Bitmap8& b) {
  art::Bitmap8 m = b;
  for (int y = 0; y < m.height; ++y) {
    auto row = m.pixels.begin() + static_cast<std::ptrdiff_t>(y) * m.width;
    std::reverse(row, row + m.width);
  }
  return m;
}

constexpr Rgb kWhite{255, 255, 255};

// ---- background -------------------------------------------------------------------
art::Bitmap8 paint_background() { return art::quantize(Canvas(126, 180)); }

// ---- grip ----------------------------------------------------------------------------
// 63 x 107. Columns 0 and 1 stay pure black: in the mirror image they are the
// columns that lie beyond the gauge's right edge.
constexpr int kGripW = 63, kGripH = 107;
constexpr double kGripTop = 3.0, kGripBottom = 30.0;  // rows 3 to 29
constexpr double kGripLeft = 2.0;
constexpr double kBodyTopLeft = 3.0, kBodyTopRight = 31.0;     // at the grip's foot
constexpr double kBodyFootLeft = 6.0, kBodyFootRight = 20.0;   // at row 96
constexpr double kFootTop = 96.0, kFootBottom = 107.0;         // rows 96 to 106

constexpr Rgb kGripEdge{16, 16, 18}, kGripBody{44, 44, 48}, kGripHighlight{104, 104, 110};
constexpr Rgb kBodyEdge{18, 18, 20}, kBodyBody{40, 40, 44}, kBodyHighlight{82, 82, 88};
constexpr Rgb kFootEdge{20, 20, 22}, kFootBody{48, 48, 52}, kFootHighlight{78, 78, 84};

// The body's left and right edge at row y (between the grip and the foot).
double body_left(double y) {
  return kBodyTopLeft + (kBodyFootLeft - kBodyTopLeft) * (y - kGripBottom) / (kFootTop - kGripBottom);
}
double body_right(double y) {
  return kBodyTopRight + (kBodyFootRight - kBodyTopRight) * (y - kGripBottom) / (kFootTop - kGripBottom);
}

art::Bitmap8 paint_left_grip() {
  Canvas c(kGripW, kGripH);

  // The body, tapering from the grip down to the foot, shaded across its width.
  Coverage body(kGripW, kGripH);
  const PointF body_outline[] = {{kBodyTopLeft, kGripBottom - 2},
                                 {kBodyTopRight, kGripBottom - 2},
                                 {kBodyFootRight, kFootTop + 1},
                                 {kBodyFootLeft, kFootTop + 1}};
  body.mask.fill_polygon(body_outline, kWhite);
  paint_shape(c, body, [](int x, int y) {
    const double yc = y + 0.5;
    const double l = body_left(yc), r = body_right(yc);
    return cylinder((x + 0.5 - l) / (r - l), kBodyEdge, kBodyBody, kBodyHighlight, 0.35);
  });

  // The foot: widens from the body to the right edge, shaded top to bottom.
  Coverage foot(kGripW, kGripH);
  const PointF foot_outline[] = {{kGripLeft, kFootTop},       {kBodyFootRight + 2, kFootTop},
                                 {kGripW, kFootTop + 4},      {kGripW, kFootBottom},
                                 {kGripLeft + 1, kFootBottom}, {kGripLeft, kFootBottom - 1}};
  foot.mask.fill_polygon(foot_outline, kWhite);
  paint_shape(c, foot, [](int, int y) {
    return cylinder((y + 0.5 - kFootTop) / (kFootBottom - kFootTop), kFootEdge, kFootBody,
                    kFootHighlight, 0.3);
  });

  // The grip: a cylinder across the top, rounded at its left end and cut off
  // at the right edge, where it meets the other lever's grip.
  Coverage grip(kGripW, kGripH);
  const double radius = (kGripBottom - kGripTop) / 2;
  grip.mask.fill_rounded_rect(kGripLeft, kGripTop, 2 * radius + 2, kGripBottom - kGripTop, radius,
                              kWhite);
  grip.mask.fill_rect(int(kGripLeft + radius), int(kGripTop), kGripW, int(kGripBottom - kGripTop),
                      kWhite);
  paint_shape(c, grip, [](int, int y) {
    return cylinder((y + 0.5 - kGripTop) / (kGripBottom - kGripTop), kGripEdge, kGripBody,
                    kGripHighlight, 0.3);
  });
  // Seam lines where the grip's end cap meets the bar.
  for (int y = int(kGripTop) + 2; y < int(kGripBottom) - 2; ++y)
    c.blend_pixel(int(kGripLeft + radius) + 6, y, kGripEdge, 0.6);

  return art::quantize(c);
}

art::Bitmap8 paint_right_grip() { return mirrored(paint_left_grip()); }

// ---- cross-bar piece ----------------------------------------------------------------
// 36 x 90: the bar across rows 1 to 16, the rod in columns 0 to 3 (rows 17 to
// 44) and the block in columns 0 to 17 (rows 45 to 89).
constexpr int kBarW = 36, kBarH = 90;
constexpr int kBarTop = 1, kBarRows = 16;
constexpr int kRodTop = 17, kRodRows = 28, kRodCols = 4;
constexpr int kBlockTop = 45, kBlockRows = 45, kBlockCols = 18;

constexpr Rgb kBarEdge{76, 76, 80}, kBarBody{150, 150, 155}, kBarHighlight{214, 214, 218};
constexpr Rgb kRodEdge{70, 70, 74}, kRodBody{132, 132, 136}, kRodHighlight{188, 188, 192};
constexpr Rgb kBlockFace{120, 120, 124}, kBlockLit{176, 176, 180}, kBlockShade{66, 66, 70};

art::Bitmap8 paint_left_crossbar() {
  Canvas c(kBarW, kBarH);
  for (int i = 0; i < kBarRows; ++i)
    c.fill_rect(0, kBarTop + i, kBarW, 1,
                cylinder((i + 0.5) / kBarRows, kBarEdge, kBarBody, kBarHighlight, 0.3));
  for (int i = 0; i < kRodCols; ++i)
    c.fill_rect(i, kRodTop, 1, kRodRows,
                cylinder((i + 0.5) / kRodCols, kRodEdge, kRodBody, kRodHighlight, 0.35));
  // The block: a lit top and left edge, a shaded bottom and right edge, and a
  // face darkening slowly towards the bottom.
  for (int i = 0; i < kBlockRows; ++i) {
    const double f = double(i) / kBlockRows;
    const Rgb face{uint8_t(kBlockFace.r - 24 * f), uint8_t(kBlockFace.g - 24 * f),
                   uint8_t(kBlockFace.b - 24 * f)};
    c.fill_rect(0, kBlockTop + i, kBlockCols, 1, face);
  }
  c.fill_rect(0, kBlockTop, kBlockCols, 2, kBlockLit);
  c.fill_rect(0, kBlockTop, 2, kBlockRows, kBlockLit);
  c.fill_rect(0, kBlockTop + kBlockRows - 2, kBlockCols, 2, kBlockShade);
  c.fill_rect(kBlockCols - 2, kBlockTop + 1, 2, kBlockRows - 1, kBlockShade);
  return art::quantize(c);
}

art::Bitmap8 paint_right_crossbar() { return mirrored(paint_left_crossbar()); }

// ---- bitmaps ------------------------------------------------------------------------
const art::BitmapRecipe kBitmaps[] = {
    {100, "left grip: dark grip across the top, tapering body on the left, foot to the right edge",
     paint_left_grip},
    {200, "right grip: the left grip's exact mirror image, same palette", paint_right_grip},
    {300, "left cross-bar piece: grey bar across the top, rod down the left edge, block at its foot",
     paint_left_crossbar},
    {400, "right cross-bar piece: the left piece's exact mirror image, same palette",
     paint_right_crossbar},
    {500, "background: pure black throughout", paint_background},
};

}  // namespace

std::span<const art::BitmapRecipe> module_bitmaps() { return kBitmaps; }
