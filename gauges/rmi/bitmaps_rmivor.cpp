// Bitmaps of the VOR radio magnetic indicator.
#include "art/resource_list.h"
#include "paint.h"

namespace {

art::Bitmap8 root() { return rmi_paint::black(300, 300); }
// Radius 128 is half the card's 256 pixels, so the disc covers columns and rows 22 to 277 of the
// 300 x 300 root.
art::Bitmap8 mask() { return rmi_paint::mask_disc(300, 300, 150.0, 150.0, 128.0); }

art::Bitmap8 needle_1() {
  // The axis lies at 15.5, the centre of row 15, so head_half 13.0 spans 2.5 to 28.5 and stays
  // inside the 29 rows.
  return rmi_paint::bar_needle({.width = 200, .height = 29, .pivot_x = 100, .pivot_y = 15,
                                .tail_from = 8, .bar_from = 24, .bar_to = 170,
                                .tail_half = 4.5, .bar_half = 7.5, .head_half = 13.0, .outline = 2.5,
                                .colour = {255, 140, 20}});
}

art::Bitmap8 needle_2() {
  // The hub spans 15.5 - 13.5 = 2 to 29, right down to the bottom edge, so a larger radius would
  // be cut off. The pivot has to agree with needle_pivot in rmivor.cpp.
  return rmi_paint::line_needle({.width = 200, .height = 29, .pivot_x = 100, .pivot_y = 15,
                                 .line_rows = 5, .head_from = 166, .head_to = 186, .head_half = 8.0,
                                 .hub_radius = 13.5, .colour = {40, 240, 60}});
}

art::Bitmap8 label() { return rmi_paint::word(100, 63, "VOR", 3, 16, 96, 49); }

const art::BitmapRecipe kBitmaps[] = {
    {0x1000, "root: 300 x 300 pure black, drawn transparent", root},
    {0x3000, "compass card: white marks every 5 degrees, N E S W and numerals", rmi_paint::vor_card},
    {0x3003, "card mask: disc of radius 128 centred on (150,150) in (1,1,1)", mask},
    {0x4000, "needle 1: orange-outlined bar with arrowhead, pivot (100,15)", needle_1},
    {0x4100, "needle 2: green line with arrowhead and dark hub, pivot (100,15)", needle_2},
    {0x5000, "the word VOR in white", label},
    {0x5100, "left warning flag: red, leaning right, speckled lower left", rmi_paint::flag_left},
    {0x5200, "right warning flag: mirror image of the left one", rmi_paint::flag_right},
};

}  // namespace

// The span only views kBitmaps, which has static storage and so outlives the call.
std::span<const art::BitmapRecipe> module_bitmaps() { return kBitmaps; }
