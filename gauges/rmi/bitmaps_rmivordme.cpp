// Bitmaps of the VOR radio magnetic indicator with distance readouts: its own
// bezel, the smaller mask, white needles and word; card and flags as rmivor's.
#include <cmath>
#include <tuple>
#include <vector>

#include "art/resource_list.h"
#include "paint.h"

namespace {

constexpr art::Rgb kFrame{104, 118, 138};
constexpr art::Rgb kFrameLight{150, 164, 182};
constexpr art::Rgb kFrameShade{58, 67, 80};
constexpr art::Rgb kFace{30, 32, 37};
constexpr art::Rgb kWindow{11, 12, 15};
constexpr art::Rgb kWindowEdge{64, 72, 84};
constexpr art::Rgb kCardRing{72, 80, 94};

// The card's centre on the bezel (the centre of the 165-pixel mask at (31,86)).
constexpr double kCardX = 113.5, kCardY = 168.5;

// An octagon: the rectangle (x0,y0)-(x1,y1) with its corners cut by `cut`.
std::vector<art::PointF> bevelled(double x0, double y0, double x1, double y1, double cut) {
  return {{x0 + cut, y0}, {x1 - cut, y0}, {x1, y0 + cut}, {x1, y1 - cut},
          {x1 - cut, y1}, {x0 + cut, y1}, {x0, y1 - cut}, {x0, y0 + cut}};
}

// The face: straight sides and rounded top corners above the card's centre,
// rounded at the bottom along a circle about the card's centre.
std::vector<art::PointF> face_outline(double left, double top, double right, double corner,
                                      double bottom_radius) {
  std::vector<art::PointF> p;
  auto corner_arc = [&](double cx, double cy, double from) {
    for (int i = 0; i <= 6; ++i) p.push_back(art::polar(cx, cy, from + 15.0 * i, corner));
  };
  corner_arc(left + corner, top + corner, 270.0);   // top-left, from left to up
  corner_arc(right - corner, top + corner, 0.0);    // top-right, from up to right
  for (int i = 0; i <= 90; ++i) p.push_back(art::polar(kCardX, kCardY, 90.0 + 2.0 * i, bottom_radius));
  return p;
}

art::Bitmap8 bezel() {
  art::Canvas canvas(227, 278);
  // Raised blue-grey frame: light upper-left edge, shaded lower-right edge.
  const auto outer = bevelled(2, 2, 225, 276, 18);
  canvas.fill_polygon(outer, kFrameLight);
  const auto shade = bevelled(4.5, 4.5, 225, 276, 17);
  canvas.fill_polygon(shade, kFrameShade);
  const auto body = bevelled(4.5, 4.5, 222.5, 273.5, 17);
  canvas.fill_polygon(body, kFrame);
  // The dark face, with a thin shaded lip inside the frame.
  const double half = 96.0;
  canvas.fill_polygon(face_outline(kCardX - half - 1.5, 12.5, kCardX + half + 1.5, 9.5, half + 1.5),
                      kFrameShade);
  canvas.fill_polygon(face_outline(kCardX - half, 14, kCardX + half, 8, half), kFace);
  // The window band of the readouts.
  canvas.fill_rect(18, 35, 192, 37, kWindowEdge);
  canvas.fill_rect(18, 36, 192, 35, kWindow);
  // A ring about the card.
  canvas.fill_ring(kCardX, kCardY, 83.0, 86.0, kCardRing);
  // Labels under the readouts.
  for (auto [text, left, right] : {std::tuple{"DME-1", 43.0, 83.0}, std::tuple{"DME-2", 146.0, 187.0}}) {
    double cap = 10.0;
    const double w = canvas.text_width(text, cap, art::Font::SansBold);
    if (w > right - left) cap *= (right - left) / w;
    canvas.text(text, (left + right) / 2, 77.0, cap, rmi_paint::kWhite, art::Font::SansBold);
  }
  return art::quantize(canvas);
}

art::Bitmap8 mask() { return rmi_paint::mask_disc(165, 165, 82.5, 82.5, 82.5); }

art::Bitmap8 needle_1() {
  return rmi_paint::bar_needle({.width = 145, .height = 21, .pivot_x = 72, .pivot_y = 11,
                                .tail_from = 6, .bar_from = 17, .bar_to = 123,
                                .tail_half = 3.5, .bar_half = 5.5, .head_half = 9.0, .outline = 2.0,
                                .colour = rmi_paint::kWhite});
}

art::Bitmap8 needle_2() {
  return rmi_paint::line_needle({.width = 145, .height = 21, .pivot_x = 72, .pivot_y = 11,
                                 .line_rows = 3, .head_from = 120, .head_to = 135, .head_half = 6.0,
                                 .hub_radius = 9.5, .colour = rmi_paint::kWhite});
}

art::Bitmap8 label() { return rmi_paint::word(69, 43, "VOR", 2, 11, 66, 33); }

const art::BitmapRecipe kBitmaps[] = {
    {0x1000, "bezel: blue-grey frame, dark face, readout window, DME-1 and DME-2 labels", bezel},
    {0x3000, "compass card: white marks every 5 degrees, N E S W and numerals", rmi_paint::vor_card},
    {0x3003, "card mask: disc filling 165 x 165 in (1,1,1)", mask},
    {0x4000, "needle 1: white-outlined bar with arrowhead, pivot (72,11)", needle_1},
    {0x4100, "needle 2: white line with arrowhead and dark hub, pivot (72,11)", needle_2},
    {0x5000, "the word VOR in white", label},
    {0x5100, "left warning flag: red, leaning right, speckled lower left", rmi_paint::flag_left},
    {0x5200, "right warning flag: mirror image of the left one", rmi_paint::flag_right},
};

}  // namespace

std::span<const art::BitmapRecipe> module_bitmaps() { return kBitmaps; }
