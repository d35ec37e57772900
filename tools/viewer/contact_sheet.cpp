#include "tools/viewer/contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "host/gauge.h"
#include "host/panel/decor.h"

namespace viewer {

using host::panel::Panel;
using host::panel::PlacedGauge;

raster::Image contact_sheet(const Panel& panel) {
  const auto& gauges = panel.gauges();
  const int n = std::max<int>(1, int(gauges.size()));
  const int columns = int(std::ceil(std::sqrt(double(n))));
  const int rows = (n + columns - 1) / columns;
  int cell_w = 120, cell_h = 60;
  for (const PlacedGauge& g : gauges) {
    cell_w = std::max(cell_w, g.gauge->picture().width + 24);
    cell_h = std::max(cell_h, g.gauge->picture().height + 24);
  }
  const int label_h = 22;
  raster::Image sheet(columns * cell_w, rows * (cell_h + label_h), 0xFF262B33u);
  for (int i = 0; i < int(gauges.size()); ++i) {
    const PlacedGauge& g = gauges[i];
    int cx = (i % columns) * cell_w, cy = (i / columns) * (cell_h + label_h);
    const raster::Image& p = g.gauge->picture();
    // A box as long as the text, so every name is lettered at one height.
    const std::string name = g.name + "  " + std::to_string(g.width) + "x" + std::to_string(g.height);
    const int w = std::min(cell_w - 8, int(name.size()) * 8);
    host::panel::draw_label(sheet, cx + (cell_w - w) / 2, cy + 4, w, label_h - 6, name, 0xE6E6DC);
    if (p.empty()) continue;
    raster::Image back(p.width, p.height, 0xFF37414Du);
    raster::blit(back, p, 0, 0);
    raster::blit(sheet, back, cx + (cell_w - p.width) / 2, cy + label_h + (cell_h - p.height) / 2);
  }
  return sheet;
}

}  // namespace viewer
