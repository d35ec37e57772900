// gaugeset_kit LAYOUT OUT_DIR: the panel builder's kit files made from a panel
// layout (panels/default.panel), so the two stay the same:
//
//   OUT_DIR/panel.cfg   the layout as a simulator panel.cfg: one window, its
//                       gauges at the layout's places and sizes, its token
//                       values in a [gaugehost] section the simulator ignores
//   OUT_DIR/panel.bmp   the window's background: the layout's panel colour,
//                       picture, plates, bezels and lettering, as the host draws
//                       them under the gauges (24 bits, the panel's size)
//   OUT_DIR/GAUGES.txt  each gauge's name for gaugeNN=, its design width and
//                       root bitmap size, and the size the layout shows it at
//
// Design units are the window's pixels (size_mm is the bitmap's size), so
// gaugehost shows the panel.cfg exactly as the layout: the same picture.
// Exit 0, or 2 with one message naming the file.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host/module.h"
#include "host/panel/panel.h"
#include "host/raster/bmp.h"

namespace fs = std::filesystem;

namespace {

int fail(const std::string& message) {
  std::cerr << "gaugeset_kit: " << message << "\n";
  return 2;
}

std::string exact(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string token_value(const host::panel::TokenSetting& t) {
  if (!host::VariableStore::is_flag_word(t.token)) return exact(t.value);
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", unsigned(uint32_t(int64_t(t.value))));
  return buf;
}

std::string padded(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gaugeset_kit LAYOUT OUT_DIR\n";
    return 2;
  }
  const std::string layout_path = argv[1];
  const fs::path out = argv[2];
  std::unique_ptr<host::panel::Panel> panel;
  try {
    panel = std::make_unique<host::panel::Panel>(host::panel::read_layout(layout_path));
  } catch (const host::panel::PanelError& e) {
    return fail(e.what());
  }
  const host::panel::Layout& layout = panel->layout();
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) return fail(out.string() + ": cannot create the folder: " + ec.message());

  // No frame has run, so no gauge has a picture yet: what is composed is the base.
  const raster::Image& base = panel->compose();
  if (base.empty()) return fail("this program was built without the renderer");
  std::string error;
  if (!raster::write_bmp24((out / "panel.bmp").string(), base, error))
    return fail((out / "panel.bmp").string() + ": " + error);

  std::ostringstream cfg;
  cfg << "// " << layout.name << ": the gauges as gaugehost's " << fs::path(layout_path).filename().string()
      << " places them.\n"
         "// Made from that layout by gaugeset_kit. Positions and sizes are in the window's\n"
         "// pixels (size_mm is the bitmap's size). panel.bmp holds the cases, plates and\n"
         "// lettering under the gauges: a gauge moved here leaves its case behind (README.txt).\n\n"
         "[Window Titles]\n"
         "Window00="
      << layout.name << "\n\n"
      << "[Window00]\n"
         "file=panel.bmp\n"
         "size_mm="
      << layout.width << "," << layout.height << "\n"
      << "position=7\n"
         "visible=1\n"
         "ident=MAIN_PANEL\n\n";
  std::ostringstream gauges;
  gauges << "The gauges, as a panel.cfg names them (gaugeNN=MODULE!GAUGE, X, Y[, W[, H]]).\n"
            "Without W a gauge is shown at its design width; with W only, the height follows\n"
            "the root bitmap's aspect.\n\n"
         << padded("module file", 17) << padded("gauge name", 16) << padded("design width", 14)
         << padded("bitmap (px)", 13) << "on the example panel\n";
  for (size_t i = 0; i < panel->gauges().size(); ++i) {
    const host::panel::PlacedGauge& g = panel->gauges()[i];
    const host::panel::GaugePlacement& p = layout.gauges[i];
    host::Module& module = g.gauge->module();
    std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    cfg << "gauge" << number << "=" << g.name << "!" << module.gauge_name() << ", " << p.x << ", " << p.y;
    if (p.width) cfg << ", " << p.width;
    if (p.height) cfg << ", " << p.height;
    cfg << "\n";
    gauges << padded(g.name + ".gau", 17) << padded(module.gauge_name(), 16)
           << padded(std::to_string(module.gauge()->design_width), 14)
           << padded(std::to_string(g.gauge->root_width()) + " x " + std::to_string(g.gauge->root_height()), 13)
           << g.width << " x " << g.height << " at " << g.x << "," << g.y << "\n";
  }
  if (!layout.tokens.empty()) {
    cfg << "\n// gaugehost only (the simulator ignores this section): the tokens' starting values.\n"
           "[gaugehost]\n";
    for (const host::panel::TokenSetting& t : layout.tokens) cfg << "token" << t.token << "=" << token_value(t) << "\n";
  }
  for (const auto& [name, text] : {std::pair{"panel.cfg", cfg.str()}, std::pair{"GAUGES.txt", gauges.str()}}) {
    std::ofstream file(out / name, std::ios::binary);
    file << text;
    if (!file) return fail((out / name).string() + ": cannot be written");
  }
  for (const char* name : {"panel.cfg", "panel.bmp", "GAUGES.txt"}) std::cout << (out / name).string() << "\n";
  return 0;
}
