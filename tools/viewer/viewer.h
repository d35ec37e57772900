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
// sheet, F5 reload the panel, Tab / Shift+Tab the next / previous window of a
// panel.cfg, Esc quit.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/panel/panel.h"

namespace viewer {

struct ViewerOptions {
  std::string panel_file;  // the file shown first: a layout file or a panel.cfg
  // Its panels as read (a panel.cfg has one a window, shown one at a time,
  // all running), and how to read a file again (an edited one, another one
  // opened); throws PanelError. Without it a file is one layout.
  std::vector<host::panel::Layout> windows;
  std::function<std::vector<host::panel::Layout>(const std::string& file)> read_windows;
  std::string module_dir;  // bare module names: "" for the modules folder beside gaugehost
  std::vector<uint32_t> failures;  // at the first start
  bool night = false;
  // Prepares every panel the viewer builds (help texts); called once more
  // for each panel of the first start once it is built.
  std::function<void(host::panel::Panel&)> prepare;
  // Called once with every window of the first start once they are built.
  std::function<void(const std::vector<host::panel::Panel*>& windows)> first_built;
  std::string screenshot_dir = ".";  // screenshots, contact sheets and recordings go here
  int warm_up_frames = 1;            // frames run before the window opens
  double frames_per_second = 18.0;
  // A file of commands the viewer follows as they are appended (one a line;
  // for tests and scripts, see workbench_commands.cpp).
  std::string commands_file;
};

// True in a viewer started again after module code failed in the one before
// (tools/isolation.h): it builds the panel that one ran from what it kept,
// not from the files as they are now.
bool restarting();

// Runs until the window is closed. Returns the exit code: 0; 2 when no display
// is available (with a message suggesting --headless) or the panel cannot be
// built (with the loader's message).
int run_viewer(const ViewerOptions& options);

}  // namespace viewer
