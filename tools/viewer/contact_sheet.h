// The contact sheet the viewer writes (the C key, the contact-sheet command).
#pragma once
#include <vector>

#include "host/panel/panel.h"
#include "host/raster/raster.h"

namespace viewer {

// Every gauge's latest picture on one sheet, named, in a grid: the gauges of
// every window of a panel.cfg, each window's under a heading with its title
// (one window has none).
raster::Image contact_sheet(const std::vector<const host::panel::Panel*>& windows);

}  // namespace viewer
