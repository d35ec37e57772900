// Panel decorations drawn under the gauges: the panel colour and picture,
// round instrument bezels, square plates with screws, and lettering.
#pragma once
#include <cstdint>
#include <string>

#include "host/raster/raster.h"

namespace host::panel {

// A round instrument bezel for a face of diameter `size` centred on (cx, cy):
// a dark face disc, a lit metal ring around it and four corner screws.
void draw_round_bezel(raster::Image& target, double cx, double cy, double size);

// A square instrument plate over the box (x, y, w, h): a bevelled frame, a dark
// face inside it and a screw in each corner.
void draw_square_plate(raster::Image& target, int x, int y, int w, int h);

// One line of lettering (0xRRGGBB) fitted and centred in the box.
void draw_label(raster::Image& target, int x, int y, int w, int h, const std::string& text,
                uint32_t rgb);

// Channels multiplied by `brightness` (0 to 1), alpha kept.
void dim(raster::Image& image, float brightness);

}  // namespace host::panel
