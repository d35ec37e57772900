#include "tools/viewer/contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "host/gauge.h"
#include "host/panel/decor.h"

namespace viewer {

using host::panel::Panel;
using host::panel::PlacedGauge;

raster::Image contact_sheet(const std::vector<const Panel*>& windows) {
  // The grid is as wide as a square one holding every gauge; each window's
  // gauges start a row of their own, under its heading.
  int total = 0;
  int cell_w = 120, cell_h = 60;
  for (const Panel* p : windows) {
    total += int(p->gauges().size());
    for (const PlacedGauge& g : p->gauges()) {
      cell_w = std::max(cell_w, g.gauge->picture().width + 24);
      cell_h = std::max(cell_h, g.gauge->picture().height + 24);
    }
  }
  const int columns = int(std::ceil(std::sqrt(double(std::max(1, total)))));
  const bool headings = windows.size() > 1;
  const int label_h = 22, heading_h = 26;
  int height = 0;
  for (const Panel* p : windows) {
    const int rows = std::max(1, (int(p->gauges().size()) + columns - 1) / columns);
    height += (headings ? heading_h : 0) + rows * (cell_h + label_h);
  }
  raster::Image sheet(columns * cell_w, std::max(height, cell_h + label_h), 0xFF262B33u);
  int top = 0;
  for (const Panel* p : windows) {
    if (headings) {
      const std::string title = p->layout().name.empty() ? "window " + std::to_string(p->layout().window)
                                                         : p->layout().name;
      const int w = std::min(sheet.width - 8, int(title.size()) * 9);
      host::panel::draw_label(sheet, 8, top + 4, w, heading_h - 8, title, 0xFFD278);
      top += heading_h;
    }
    const auto& gauges = p->gauges();
    for (int i = 0; i < int(gauges.size()); ++i) {
      const PlacedGauge& g = gauges[i];
      int cx = (i % columns) * cell_w, cy = top + (i / columns) * (cell_h + label_h);
      const raster::Image& picture = g.gauge->picture();
      // A box as long as the text, so every name is lettered at one height.
      const std::string name = g.name + "  " + std::to_string(g.width) + "x" + std::to_string(g.height);
      const int w = std::min(cell_w - 8, int(name.size()) * 8);
      host::panel::draw_label(sheet, cx + (cell_w - w) / 2, cy + 4, w, label_h - 6, name, 0xE6E6DC);
      if (picture.empty()) continue;
      raster::Image back(picture.width, picture.height, 0xFF37414Du);
      raster::blit(back, picture, 0, 0);
      raster::blit(sheet, back, cx + (cell_w - picture.width) / 2, cy + label_h + (cell_h - picture.height) / 2);
    }
    top += std::max(1, (int(gauges.size()) + columns - 1) / columns) * (cell_h + label_h);
  }
  return sheet;
}

}  // namespace viewer
