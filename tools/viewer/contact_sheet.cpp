/*
 * Lays the gauges of the given windows out on one image, in a grid with a single cell size. A
 * first pass over all gauges finds the largest picture and the total, which fix the cell size and
 * the number of columns; the sheet's height is then summed, and a second pass draws window by
 * window down a running top edge. Both passes use rows_of and the same heading and label heights,
 * so a change to the spacing must reach both or drawing runs off the sheet.
 */
#include "tools/viewer/contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "host/panel/decor.h"

namespace viewer {

raster::Image contact_sheet(const std::vector<SheetWindow>& windows) {
  // The grid is as wide as a square one holding every gauge.
  int total = 0;
  int cell_w = 120, cell_h = 60;
  for (const SheetWindow& w : windows) {
    total += int(w.gauges.size());
    for (const SheetGauge& g : w.gauges) {
      // A gauge without a picture still claims room for its shown size, which its box fills later.
      const int pw = g.picture ? g.picture->width : g.width, ph = g.picture ? g.picture->height : g.height;
      cell_w = std::max(cell_w, pw + 24);
      cell_h = std::max(cell_h, ph + 24);
    }
  }
  // Five gauges give ceil(2.24) = 3 columns. The floor of 1 keeps an empty sheet from having zero
  // columns, by which rows_of would divide.
  const int columns = int(std::ceil(std::sqrt(double(std::max(1, total)))));
  const bool headings = windows.size() > 1;
  const int label_h = 22, heading_h = 26;
  const auto rows_of = [&](const SheetWindow& w) {
    // Division rounded up: 7 gauges in 3 columns take (7 + 2) / 3 = 3 rows. A window with no
    // gauges still takes one row.
    return std::max(1, (int(w.gauges.size()) + columns - 1) / columns);
  };
  int height = 0;
  for (const SheetWindow& w : windows) height += (headings ? heading_h : 0) + rows_of(w) * (cell_h + label_h);
  // With no windows the height sum is 0, and the sheet is one blank cell of 120 by 82.
  raster::Image sheet(columns * cell_w, std::max(height, cell_h + label_h), 0xFF262B33u);
  int top = 0;
  for (const SheetWindow& window : windows) {
    if (headings) {
      const int w = std::min(sheet.width - 8, int(window.title.size()) * 9);
      host::panel::draw_label(sheet, 8, top + 4, w, heading_h - 8, window.title, 0xFFD278);
      top += heading_h;
    }
    for (int i = 0; i < int(window.gauges.size()); ++i) {
      const SheetGauge& g = window.gauges[i];
      const int cx = (i % columns) * cell_w, cy = top + (i / columns) * (cell_h + label_h);
      // A box as long as the text, so every name is lettered at one height.
      const std::string name = g.name + "  " + std::to_string(g.width) + "x" + std::to_string(g.height);
      const int w = std::min(cell_w - 8, int(name.size()) * 8);
      host::panel::draw_label(sheet, cx + (cell_w - w) / 2, cy + 4, w, label_h - 6, name, 0xE6E6DC);
      if (!g.picture) {
        // Not run: a dark red box of its size, lettered, where its picture would be.
        const int bw = std::max(1, std::min(g.width, cell_w - 4)), bh = std::max(1, std::min(g.height, cell_h - 4));
        raster::Image box(bw, bh, 0xFF5A1414u);
        // A box of 8 pixels or less either way is left unlettered, which also keeps the label's
        // size positive.
        if (bw > 8 && bh > 8) host::panel::draw_label(box, 2, 2, bw - 4, std::min(bh - 4, 16), "dead, not run", 0xFFDCDC);
        raster::blit(sheet, box, cx + (cell_w - bw) / 2, cy + label_h + (cell_h - bh) / 2);
        continue;
      }
      // An empty picture leaves the cell with its name alone.
      if (g.picture->empty()) continue;
      // The plate has the picture's own size, so pixels the picture's blit leaves untouched show
      // the plate's colour, not the sheet's.
      raster::Image back(g.picture->width, g.picture->height, 0xFF37414Du);
      raster::blit(back, *g.picture, 0, 0);
      raster::blit(sheet, back, cx + (cell_w - g.picture->width) / 2,
                   cy + label_h + (cell_h - g.picture->height) / 2);
    }
    top += rows_of(window) * (cell_h + label_h);
  }
  return sheet;
}

}  // namespace viewer
