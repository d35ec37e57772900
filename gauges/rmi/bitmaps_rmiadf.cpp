// Bitmaps of the ADF radio magnetic indicator: its own card and double-bar
// needle, the word ADF; root and mask as rmivor's.
#include <vector>

#include "art/resource_list.h"
#include "paint.h"

namespace {

constexpr art::Rgb kGround{54, 8, 8};
constexpr art::Rgb kCream{238, 226, 190};
constexpr art::Rgb kGreen{50, 245, 70};

art::Bitmap8 root() { return rmi_paint::black(300, 300); }
art::Bitmap8 mask() { return rmi_paint::mask_disc(300, 300, 150.0, 150.0, 128.0); }

art::Bitmap8 card() {
  constexpr double c = 128.0;
  art::Canvas canvas(256, 256, kGround);
  for (int i = 0; i < 72; ++i) {
    const bool tens = i % 2 == 0;
    canvas.radial_line(c, c, 5.0 * i, tens ? 108.0 : 117.0, 126.5, tens ? 2.4 : 1.8, kCream);
  }
  static const char* const kNumerals[] = {"0", "3", "6", "9", "12", "15", "18", "21", "24", "27", "30", "33"};
  for (int i = 0; i < 12; ++i) {
    const double heading = 30.0 * i;
    const art::PointF at = art::polar(c, c, heading, 94.0);
    canvas.text(kNumerals[i], at.x, at.y, 16.0, kCream, art::Font::SansBold, heading);
  }
  // Small triangles pointing inwards at the four intercardinal headings.
  for (int i = 0; i < 4; ++i) {
    const double heading = 45.0 + 90.0 * i;
    const art::PointF tri[] = {art::polar(c, c, heading - 2.8, 106.0), art::polar(c, c, heading, 96.0),
                               art::polar(c, c, heading + 2.8, 106.0)};
    canvas.fill_polygon(tri, kCream);
  }
  return art::quantize(canvas);
}

// A hollow double bar pointed at both ends, with an open arrowhead towards the tip.
art::Bitmap8 needle() {
  art::Canvas canvas(200, 45);
  const double a = 23.5;  // centre row of the pivot pixel (100,23)
  const std::vector<std::vector<art::PointF>> double_bar = {
      {{12, a}, {27, a - 6.4}, {173, a - 6.4}, {188, a}, {173, a + 6.4}, {27, a + 6.4}},
      // the hollow between the bars, wound the other way
      {{18.5, a}, {27.6, a + 3.6}, {172.4, a + 3.6}, {181.5, a}, {172.4, a - 3.6}, {27.6, a - 3.6}},
  };
  canvas.fill_contours(double_bar, kGreen);
  const std::vector<std::vector<art::PointF>> head = {
      {{138, a - 20}, {166, a}, {138, a + 20}},
      {{138, a + 14.8}, {158.7, a}, {138, a - 14.8}},
  };
  canvas.fill_contours(head, kGreen);
  return art::quantize(canvas);
}

art::Bitmap8 label() { return rmi_paint::word(69, 43, "ADF", 0, 9, 68, 33); }

const art::BitmapRecipe kBitmaps[] = {
    {0x1000, "root: 300 x 300 pure black, drawn transparent", root},
    {0x3000, "compass card: dark red, cream marks every 5 degrees, numerals every 30", card},
    {0x3003, "card mask: disc of radius 128 centred on (150,150) in (1,1,1)", mask},
    {0x4100, "needle: hollow green double bar with open arrowhead, pivot (100,23)", needle},
    {0x5000, "the word ADF in white", label},
};

}  // namespace

std::span<const art::BitmapRecipe> module_bitmaps() { return kBitmaps; }
