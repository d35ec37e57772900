// The contact sheet the viewer writes (the C key, the contact-sheet command).
#pragma once
#include "host/panel/panel.h"
#include "host/raster/raster.h"

namespace viewer {

// Every gauge's latest picture on one sheet, named, in a grid.
raster::Image contact_sheet(const host::panel::Panel& panel);

}  // namespace viewer
