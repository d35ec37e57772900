// The interactive panel viewer, a gauge workbench: an SDL2 window with Dear
// ImGui showing the panel drawn at the zoom's real size (the gauges placed
// again at that size), beside a token inspector, a key event log, the
// failures, the mouse areas and the loaded gauges. Frames run at 18 a second
// by default. It watches the panel file and its modules and swaps a rebuilt
// module in place; it records a session as a scenario; after a crash in module
// code it starts again (tools/isolation.h) with the values it had, that gauge
// not run.
//
// Keys (outside text fields): +/- zoom around the pointer, 0 fit, 1 1:1, space
// held or the middle button to pan, N night, F1/F2/F3 failure keys 1/11/16,
// A mouse areas, P pause, . single frame, R record, S screenshot, C contact
// sheet, F5 reload the panel, Esc quit.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/panel/panel.h"

namespace viewer {

struct ViewerOptions {
  std::string panel_file;  // the layout shown first
  std::string module_dir;  // bare module names: "" for the modules folder beside gaugehost
  std::vector<host::panel::TokenSetting> sets;  // after the file's values, first panel only
  std::vector<uint32_t> failures;               // first panel only
  bool night = false;
  // Prepares every panel the viewer builds (help texts).
  std::function<void(host::panel::Panel&)> prepare;
  std::string screenshot_dir = ".";  // screenshots, contact sheets and recordings go here
  int warm_up_frames = 1;            // frames run before the window opens
  double frames_per_second = 18.0;
  // A file of commands the viewer follows as they are appended (one a line;
  // for tests and scripts, see commands in viewer.cpp).
  std::string commands_file;
};

// Runs until the window is closed. Returns the exit code: 0; 2 when no display
// is available (with a message suggesting --headless) or the panel cannot be
// built (with the loader's message).
int run_viewer(const ViewerOptions& options);

}  // namespace viewer
