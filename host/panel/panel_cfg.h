// The simulator's panel configuration files (panel.cfg), as panel builders
// write them for an aircraft:
//
//   [Window Titles]
//   Window00=Main Panel
//
//   [Window00]
//   file=panel.bmp           // the background bitmap: its size is the window's, in pixels
//   size_mm=1220,640         // the design units the gauges are placed in
//   position=7
//   visible=1
//   ident=MAIN_PANEL
//   gauge00=hydpress!hydpress,      850, 64, 190
//   gauge01=altalert!KWLP_ALTALERT, 1090, 100, 90
//
// Each [WindowNN] is a panel of its own: read_panel_cfg gives one Layout per
// window, so the panel machinery (host/panel/panel.h) runs it as it runs a
// layout file. Gauge positions and sizes are design units, scaled by the
// window's pixels over size_mm (size_mm defaults to the bitmap's pixels); a
// gauge without a width is shown at its module's design width in design units,
// with a width only its height follows the aspect. MODULE!GAUGE names the module
// file (MODULE.so or MODULE.gau in the gauges folder) and the gauge it holds,
// which must be the module's own gauge name. The bitmap and module files are
// found without regard to case, as Windows finds them.
//
// A file that is not UTF-8 was saved as "ANSI": it is read in the ANSI code
// page (Windows-1252 off Windows), with a note naming the first such line.
// "//" and ";" begin comments; section names and keys are compared without
// regard to case. Sections and keys the host has no use for are noted, once
// each, and otherwise ignored. A [gaugehost] section (which the simulator
// ignores) may give the tokens' starting values, tokenNN=VALUE, for every window.
//
// Every error names the file and line; input is bounded and never trusted.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/panel/layout.h"

namespace host::panel {

struct CfgGauge {
  int line = 0;
  std::string key;     // "gauge00"
  std::string module;  // before the '!'
  std::string gauge;   // after it (in a file that is not UTF-8, as its bytes give it)
  int x = 0, y = 0;    // design units
  int width = 0, height = 0;  // design units; 0: not given
};

struct CfgWindow {
  int line = 0;         // the section's header
  std::string section;  // "Window00" as written
  int number = 0;       // 0 for Window00
  std::string title;    // from [Window Titles]; the section name when none
  std::string file;     // the background bitmap, as written (UTF-8)
  // Its name as the file's bytes give it, when the file is not UTF-8 and they
  // differ from `file` (a folder whose names are Latin-1 bytes); else empty.
  std::string file_bytes;
  int file_line = 0;
  int size_mm_width = 0, size_mm_height = 0;  // 0: the bitmap's size (height 0: its aspect)
  int position = -1;    // 0 to 8, -1 when not given
  bool visible = true;
  std::string ident;
  std::vector<CfgGauge> gauges;
};

struct PanelConfig {
  std::string file;
  std::vector<CfgWindow> windows;     // in the order of their sections
  std::vector<TokenSetting> tokens;   // from [gaugehost]
  std::vector<std::string> notes;     // "FILE:LINE: what is ignored"
};

inline constexpr int kMaxWindows = 32;

// Parses the text; `file` names it in messages. Checks everything that needs
// neither the bitmaps nor the modules. Throws PanelError.
PanelConfig parse_panel_cfg(std::string_view text, const std::string& file);

struct CfgOptions {
  std::string gauges_dir;  // where MODULE.so / MODULE.gau are found
};

struct PanelWindow {
  CfgWindow config;
  Layout layout;  // file and lines: the panel.cfg's
};

// The windows as panels: reads each bitmap's size, finds each module, checks
// its gauge name and reads its design width. Throws PanelError naming the line.
std::vector<PanelWindow> panel_windows(const PanelConfig& config, const CfgOptions& options);

// Reads, parses and builds. Throws PanelError (also when the file cannot be read).
PanelConfig read_panel_cfg(const std::string& path);

// A panel file as layouts: a layout file's one panel, or every window of a
// panel.cfg (Layout::window its number), the keys it does not use added to
// `notes` when given. Throws PanelError.
std::vector<Layout> read_panel_file(const std::string& path, const CfgOptions& options,
                                    std::vector<std::string>* notes = nullptr);

// Whether a path names a panel configuration file rather than a layout file
// (its name ends in .cfg).
bool is_panel_cfg(const std::string& path);

// The panel files in a folder, their paths sorted by name: layout files
// (.panel) and the folder's panel.cfg, however the case of its name is
// written (Panel.cfg, PANEL.CFG: files made on Windows). None for a folder
// that cannot be read.
std::vector<std::string> panel_files_in(const std::string& folder);

}  // namespace host::panel
