// The contact sheet the viewer writes (the C key, the contact-sheet command).
#pragma once
#include <string>
#include <vector>

#include "host/raster/raster.h"

namespace viewer {

// A gauge on the sheet: its name, its shown size and its latest picture
// (null for a gauge not run, a dead one, lettered so in its place).
struct SheetGauge {
  std::string name;
  int width = 0, height = 0;
  const raster::Image* picture = nullptr;
};

// A window's gauges, in the order its file places them, under its title.
struct SheetWindow {
  std::string title;
  std::vector<SheetGauge> gauges;
};

// Every gauge's picture on one sheet, named, in a grid: each window's
// gauges start a row under a heading with its title (one window has none).
raster::Image contact_sheet(const std::vector<SheetWindow>& windows);

}  // namespace viewer
