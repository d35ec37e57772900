// Painting shared by the bitmaps of the three radio magnetic indicators.
#pragma once
#include <string_view>

#include "art/painter.h"

namespace rmi_paint {

constexpr art::Rgb kWhite{240, 240, 240};
constexpr art::Rgb kNeedleDark{34, 34, 38};  // insides of outlined needles (drawn, not transparent)

// A bitmap of pure black only: drawn transparent, nothing of it shows.
art::Bitmap8 black(int width, int height);

// A sprite mask: colour (1,1,1) on every pixel whose centre lies within
// `radius` of (cx, cy), pure black on every other pixel.
art::Bitmap8 mask_disc(int width, int height, double cx, double cy, double radius);

// The VOR compass card, 256 x 256: white marks every 5 degrees, longer every 10,
// N E S W and the numerals between, each upright when its heading is at the top.
art::Bitmap8 vor_card();

// Needle 1 pointing right, its axis on the pivot row: an outlined bar with a dark
// inside from bar_from to bar_to, an arrowhead from bar_to to the right edge, and
// a narrower outlined tail from tail_from to bar_from.
struct BarNeedle {
  int width, height, pivot_x, pivot_y;
  double tail_from, bar_from, bar_to;
  double tail_half, bar_half, head_half, outline;
  art::Rgb colour;
};
art::Bitmap8 bar_needle(const BarNeedle& needle);

// Needle 2 pointing right: a line `line_rows` pixels high across the whole width
// centred on the pivot row, an arrowhead from head_from to head_to, and a dark
// round hub on the pivot.
struct LineNeedle {
  int width, height, pivot_x, pivot_y, line_rows;
  double head_from, head_to, head_half, hub_radius;
  art::Rgb colour;
};
art::Bitmap8 line_needle(const LineNeedle& needle);

// A word in white capitals on pure black, its ink filling the box
// [left, right) x [top, bottom) as nearly as the letters' proportions allow.
art::Bitmap8 word(int width, int height, std::string_view text, double left, double top,
                  double right, double bottom);

// The red warning flags, 37 x 50: the left one leans to the right and is
// speckled orange at its lower left; the right one is its exact mirror image.
art::Bitmap8 flag_left();
art::Bitmap8 flag_right();

}  // namespace rmi_paint
