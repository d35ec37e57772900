// What the workbench writes: screenshots, contact sheets and recorded
// sessions.
#ifdef GAUGESET_HAVE_SDL
#include "tools/viewer/workbench.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "host/panel/panel_cfg.h"
#include "tools/viewer/contact_sheet.h"
#include "tools/viewer/text.h"

namespace viewer {

namespace fs = std::filesystem;

namespace {

// DIR/STEM-N.EXT for the first N whose DIR/STEM-N<written>.EXT is not there
// (`written`: what the files written from the name add to it).
fs::path numbered(const std::string& dir, const std::string& stem, const std::string& ext,
                  const std::string& written = "") {
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::path path;
  for (int n = 1; n < 100000; ++n) {
    path = fs::path(dir) / (stem + "-" + std::to_string(n) + ext);
    if (!fs::exists(fs::path(dir) / (stem + "-" + std::to_string(n) + written + ext), ec)) break;
  }
  return path;
}

// A panel.cfg window's part of a picture's name, as a headless run names them: "-window00".
std::string window_suffix(const Panel& p) {
  std::string number = std::to_string(p.layout().window);
  if (number.size() < 2) number = "0" + number;
  return "-window" + number;
}

}  // namespace

// The panel at the zoom; a panel.cfg's every window, one picture each,
// named as a headless run names them (FILE-window00.png, FILE-window01.png):
// the window shown at the zoom, the others as they stand (at the zoom they
// were last shown at, or 1x).
void Workbench::screenshot(const std::string& file) {
  if (!panel_) return;
  const std::string first = panels_.size() < 2 ? "" : window_suffix(*panels_.front());
  fs::path path =
      file.empty() ? numbered(options_.screenshot_dir, "panel-screenshot", ".png", first) : fs::path(file);
  if (panels_.size() < 2) {
    std::string error;
    if (raster::write_png(path.string(), composed(), error)) {
      std::cout << path.string() << std::endl;
      message("Screenshot " + path.string(), false);
    } else {
      message(path.string() + ": " + error, true);
    }
    return;
  }
  std::vector<std::string> written;
  for (auto& p : panels_) {
    const fs::path one = path.parent_path() / (path.stem().string() + window_suffix(*p) + path.extension().string());
    std::string error;
    const raster::Image& picture = p.get() == panel_ ? composed() : p->compose();
    if (!raster::write_png(one.string(), picture, error)) {
      message(one.string() + ": " + error, true);
      continue;
    }
    std::cout << one.string() << std::endl;
    written.push_back(one.string() + " (" + p->layout().name + ", " + format("%g", std::round(p->scale() * 100) / 100) +
                      "x)");
  }
  if (written.empty()) return;
  std::string text = "Screenshot of " + std::to_string(written.size()) + " of " + std::to_string(panels_.size()) +
                     " windows: ";
  for (size_t i = 0; i < written.size(); ++i) text += (i ? ", " : "") + written[i];
  message(text, false);
}

// Every gauge of every window.
void Workbench::write_contact_sheet(const std::string& file) {
  if (!panel_) return;
  fs::path path = file.empty() ? numbered(options_.screenshot_dir, "contact-sheet", ".png") : fs::path(file);
  // In the order each file places them, a dead gauge in its place at its size.
  std::vector<SheetWindow> windows;
  for (size_t w = 0; w < panels_.size(); ++w) {
    const Panel& p = *panels_[w];
    SheetWindow& sheet = windows.emplace_back();
    sheet.title = p.layout().name.empty() ? "window " + std::to_string(p.layout().window) : p.layout().name;
    const auto& placed = p.gauges();
    size_t next = 0;  // the placed gauges come in the file's order, the dead left out
    const auto place = [&](const PlacedGauge& g) { sheet.gauges.push_back({g.name, g.width, g.height, &g.gauge->picture()}); };
    if (w < designs_.size())
      for (const auto& d : designs_[w].gauges) {
        if (next < placed.size() && placed[next].name == d.name) {
          place(placed[next++]);
        } else if (dead_.count(d.name)) {
          const auto size = sizes_.count(d.name) ? sizes_[d.name]
                                                 : std::make_pair(d.width ? d.width : 120, d.height ? d.height : 120);
          sheet.gauges.push_back({d.name, int(std::lround(size.first * p.scale())),
                                  int(std::lround(size.second * p.scale())), nullptr});
        }
      }
    for (; next < placed.size(); ++next) place(placed[next]);
  }
  std::string error;
  if (raster::write_png(path.string(), contact_sheet(windows), error)) {
    std::cout << path.string() << std::endl;
    message("Contact sheet " + path.string() +
                (windows.size() > 1 ? " (the gauges of all " + std::to_string(windows.size()) + " windows)" : ""),
            false);
  } else {
    message(path.string() + ": " + error, true);
  }
}

// Recording starts from the panel as its file builds it (module state fresh,
// as a replay starts) with the current values and failures.
void Workbench::toggle_record(const std::string& file) {
  if (recorder_.active()) {
    recorder_stop();
    return;
  }
  if (!panel_) return;
  fs::path path = file.empty() ? numbered(options_.screenshot_dir, "session", ".scn") : fs::path(file);
  {
    // A file that cannot be written is said before the panel is built again.
    std::error_code ec;
    const bool existed = fs::exists(path, ec);
    if (fs::is_directory(path, ec) || !std::ofstream(path, std::ios::binary | std::ios::app)) {
      message(path.string() + ": cannot write the recording", true);
      return;
    }
    if (!existed) fs::remove(path, ec);
  }
  // A replay builds the panel from its file: one that does not build now
  // would not replay.
  if (!reload_panel() || !panel_) {
    message("Not recording, as a replay could not build the panel: " + last_error_, true);
    alert_is_panels_ = true;
    return;
  }
  std::map<uint32_t, double> tokens;
  for (const auto& [t, v] : panel_->host().variables().all()) tokens[t] = panel_->host().variables().get(t);
  std::error_code ec;
  std::string panel_path = fs::absolute(panel_file_, ec).string();
  // A panel.cfg's replay starts on its first window: name another one shown.
  const int window = current_ > 0 ? panel_->layout().window : -1;
  std::string error;
  if (!recorder_.start(path.string(), panel_path, tokens, panel_->host().failures(), night_, window, error))
    return message(error, true);
  // The panel built again was drawn without an update, its failures on.
  if (drawn_unupdated_) drawn_without_update();
  message("Recording to " + path.string(), false);
}

void Workbench::recorder_stop() {
  if (!recorder_.active()) return;
  // With no panel (none could be built) the file ends without the values.
  std::map<uint32_t, double> tokens;
  if (panel_)
    for (uint32_t t : contract_.all()) tokens[t] = panel_->host().variables().get(t);
  std::string error;
  std::string path = recorder_.path();
  if (!recorder_.stop(tokens, pins_, error)) {
    message(error, true);
    return;
  }
  // The picture a replay's final snapshot should match. A replay draws the
  // panel at 1x: at another zoom none is written rather than one that cannot
  // match (and none left from before).
  fs::path picture = fs::path(path).replace_extension(".final.png");
  if (panel_ && panel_->scale() != 1.0) {
    std::error_code ec;
    fs::remove(picture, ec);
    char zoom[16];
    std::snprintf(zoom, sizeof zoom, "%gx", std::round(panel_->scale() * 100) / 100);
    message(picture.string() + " is not written: the panel is shown at " + std::string(zoom) +
                " and a replay draws it at 1x (record at 1:1 to have it)",
            true);
  } else if (panel_) {
    // A gauge that has not drawn since the panel was built for the recording
    // (no frame ran) is drawn without an update, as a replay's snapshot does.
    panel_->draw_undrawn();
    if (!raster::write_png(picture.string(), composed(), error)) message(picture.string() + ": " + error, true);
  }
  std::cout << path << std::endl;
  // A panel.cfg's modules are found in the gauges folder the viewer was given.
  std::string replay = "gaugehost play " + path;
  if (host::panel::is_panel_cfg(panel_file_) && !options_.module_dir.empty()) replay += " --gauges " + options_.module_dir;
  const auto frames = recorder_.frames();
  message("Recorded " + path + " (" + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
              "); replay: " + replay,
          false);
}

// Taken after two more frames of the interface, so what the commands before
// it changed has settled.
void Workbench::window_shot(const std::string& file) {
  window_shot_ = file;
  window_shot_wait_ = 2;
}

}  // namespace viewer

#endif
