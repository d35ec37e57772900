// The interactive panel viewer: an SDL2 window showing a panel at 1x (zoom with
// + and -), the mouse passed to the panel, the hovered area's cursor and help
// text, frames at about 18 per second as the simulator runs its gauges.
//
// Keys: N night lighting, F1/F2/F3 failure keys 1/11/16, S screenshot,
// +/- zoom, Tab / Shift+Tab the next / previous window of a panel.cfg, Esc quit.
#pragma once
#include <string>
#include <vector>

#include "host/panel/panel.h"

namespace viewer {

struct ViewerOptions {
  std::string screenshot_dir = ".";  // S writes panel-screenshot-N.png here
  int warm_up_frames = 1;            // frames run before the window opens
  double frames_per_second = 18.0;
};

// Runs until the window is closed. Returns the exit code: 0, or 2 when no
// display is available (with a message suggesting --headless).
int run_viewer(host::panel::Panel& panel, const ViewerOptions& options);
// Several panels, the windows of a panel.cfg: one shown at a time, all running.
int run_viewer(const std::vector<host::panel::Panel*>& panels, const ViewerOptions& options);

}  // namespace viewer
