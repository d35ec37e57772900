// Building the panels from their layouts, each gauge from a private copy of
// its module file; building them again; another window, another file.
#ifdef GAUGESET_HAVE_SDL
#include "tools/viewer/workbench.h"

#include <algorithm>
#include <filesystem>

#include "host/gauge.h"
#include "host/module.h"
#include "tools/viewer/text.h"

namespace viewer {

namespace fs = std::filesystem;

// The module file a placement names, as the panel would look it up.
std::string Workbench::original_path(const Layout& layout, const std::string& module) const {
  if (module.find('/') != std::string::npos) {
    fs::path path(module);
    if (path.is_relative()) path = fs::path(layout.file).parent_path() / path;
    return path.string();
  }
  std::string dir = options_.module_dir;
  if (dir.empty()) {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    dir = ec ? std::string("modules") : (exe.parent_path() / "modules").string();
  }
  for (const char* ext : {".so", ".gau"}) {
    fs::path candidate = fs::path(dir) / (module + ext);
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  int line = 0;
  for (const auto& g : layout.gauges)
    if (g.module == module) line = g.line;
  throw PanelError(layout.where(line) + "no module named " + module + " (looked for " + dir + "/" + module +
                   ".so and .gau)");
}

// Messages name the module files as the user knows them, not their copies.
std::string Workbench::plain(std::string message) const {
  for (const auto& [copy, name] : loaded_) {
    auto it = originals_.find(name);
    if (it != originals_.end()) replace_all(message, copy, it->second);
  }
  return message;
}

std::vector<Layout> Workbench::read_windows(const std::string& file) const {
  if (options_.read_windows) return options_.read_windows(file);
  return {host::panel::read_layout(file)};
}

// Every window's panel, or none (and `error`) when one cannot be built.
std::vector<std::unique_ptr<Panel>> Workbench::build_all(const std::vector<Layout>& designs, std::string& error) {
  std::vector<std::unique_ptr<Panel>> panels;
  for (const Layout& design : designs) {
    // The windows of one panel file show one aircraft: the first one's tokens and sim model.
    panels.push_back(build(design, error, panels.empty() ? nullptr : panels.front().get()));
    if (!panels.back()) {
      panels.clear();  // the ones built go before the previous ones come back
      return panels;
    }
  }
  std::map<std::string, WatchedFile> watched;
  for (auto& panel : panels)
    for (const PlacedGauge& g : panel->gauges()) {
      WatchedFile w{.path = originals_[g.name]};
      w.loaded = w.seen = stamp_of(w.path);
      // A refused file is not taken again until it changes once more.
      if (refused_.count(g.name) && watched_.count(g.name)) w = watched_[g.name];
      watched[g.name] = w;
    }
  watched_ = watched;
  panel_watch_ = WatchedFile{.path = panel_file_};
  panel_watch_.loaded = panel_watch_.seen = stamp_of(panel_file_);
  return panels;
}

// A panel of the layout's gauges but the dead ones, each loaded from a
// private copy of its module file.
std::unique_ptr<Panel> Workbench::build(const Layout& design, std::string& error, Panel* shares_tokens_with) {
  Layout layout = design;
  layout.gauges.erase(std::remove_if(layout.gauges.begin(), layout.gauges.end(),
                                     [&](const auto& g) { return dead_.count(g.name) > 0; }),
                      layout.gauges.end());
  host::panel::PanelOptions po;
  po.module_dir = options_.module_dir;
  po.shares_tokens_with = shares_tokens_with;
  po.log_services = true;  // the inspector lists what the gauges look up as they install and initialise
  std::map<std::string, std::string> copies;  // original -> copy, this build
  po.resolve = [&, layout](const std::string& module) {
    std::string name = host::panel::module_name(module);
    // A restarted viewer runs a module from the copy the dead one ran.
    auto kept = kept_copies_.find(name);
    const bool from_kept = kept != kept_copies_.end() && originals_.count(name);
    std::string original = from_kept ? originals_[name] : original_path(layout, module);
    std::error_code ec;
    std::string key = fs::weakly_canonical(original, ec).string();
    // The same file placed twice loads the same copy, so the panel refuses it.
    if (copies.count(key)) return copies[key];
    // A module whose rebuilt file was refused runs on from the copy it had.
    auto running = current_copy_.find(name);
    if (refused_.count(name) && running != current_copy_.end() && fs::exists(running->second, ec)) {
      copies[key] = running->second;
      return running->second;
    }
    std::string why;
    std::string copy = copies_.copy(from_kept ? kept->second : original, why, original);
    if (copy.empty()) {
      int line = 0;
      for (const auto& g : layout.gauges)
        if (g.module == module) line = g.line;
      throw PanelError(layout.where(line) + why);
    }
    current_copy_[name] = copy;
    copies[key] = copy;
    loaded_[copy] = name;
    originals_[name] = original;
    keep_snapshot();  // a crash while it loads names the gauge
    return copy;
  };
  try {
    auto panel = std::make_unique<Panel>(layout, po);
    if (options_.prepare) options_.prepare(*panel);
    watched_.clear();
    return panel;
  } catch (const PanelError& e) {
    error = plain(e.what());
  } catch (const host::LoadError& e) {
    error = plain(e.what());
  } catch (const std::exception& e) {
    error = plain(e.what());
  }
  return nullptr;
}

// Builds the panel again from `design` (an edited file, a gauge reloaded
// after it died), keeping the values, failures and pins. When it cannot be
// built, the message shows, `undo` runs and the previous layout comes back.
// True when the panels of `designs` run now.
bool Workbench::rebuild(const std::vector<Layout>& designs, bool keep_state, const std::function<void()>& undo) {
  // A scenario names one panel, built once: a recording ends before the panel
  // is built again (every gauge's state fresh, the layout perhaps another),
  // as its replay can follow it no further.
  if (recorder_.active()) {
    recorder_stop();
    message("The recording stopped before the panel was built again, which a replay cannot follow; it replays "
            "the panel file as the file is when it plays",
            true);
  }
  Carry c = capture();
  const Carry before = c;  // what a build that fails brings back
  const ViewShape view = view_shape();
  if (!keep_state) {
    c.tokens.clear();
    c.failures.clear();
    pins_.clear();
  }
  std::vector<Layout> previous = designs_;
  // The copies the gauges run from: should the panel not build, the previous
  // one comes back from them, as it ran (its module files may be gone or
  // half-written by now, as a build leaves them).
  const std::map<std::string, std::string> running = current_copy_;
  take_events();
  panel_ = nullptr;
  panels_.clear();
  // A snapshot kept while they are built holds the values the panels had
  // and the layouts being built (a gauge crashing in them is left out).
  held_ = c;
  designs_ = designs;
  std::string error;
  panels_ = build_all(designs_, error);
  const bool built = !panels_.empty();
  if (!built) {
    message("The panel cannot be built: " + error, true);
    designs_ = previous;
    if (undo) undo();
    for (const auto& [name, copy] : running) kept_copies_[name] = copy;
    std::string again;
    panels_ = build_all(designs_, again);
    kept_copies_.clear();
    if (panels_.empty()) message("Nor the previous one: " + again, true);
    alert_is_panels_ = true;
  } else if (alert_is_panels_) {
    // Built now: the alert of a panel file that did not read or build stood
    // above the tabs after the mended file was taken.
    last_error_.clear();
    alert_is_panels_ = false;
  }
  if (!built) restore(before);
  else if (keep_state) restore(c);
  if (!panels_.empty()) held_.reset();
  current_ = panels_.empty() ? 0 : std::min(current_, panels_.size() - 1);
  panel_ = panels_.empty() ? nullptr : panels_[current_].get();
  for (auto& p : panels_) p->set_night(night_);
  // The window shown drawn as it starts, without an update: paused, the
  // panel built again showed blank gauges until a frame ran. The other
  // windows are drawn when shown (switch_window) or by the next frame, as a
  // replay draws them: its snapshot draws the window it shows.
  if (started_) draw_shown_undrawn();
  after_build();
  double z = zoom_;
  zoom_ = 0;
  set_zoom(z, view_.x + view_.w / 2, view_.y + view_.h / 2);
  // Where the user left the view, past the panel's edge too (it snapped back).
  hold_view(view);
  return built;
}

// The next (or previous) window of a panel.cfg; the pointer leaves the one
// shown. The pins hold on: the windows share their tokens (one aircraft), and
// a frame runs every window, shown or not.
void Workbench::switch_window(int step) {
  if (panels_.size() < 2) return;
  if (button_down_ && px_ >= 0) panel_->release(px_, py_);
  button_down_ = false;
  panel_->move(-1, -1);
  px_ = py_ = -1;
  take_events();  // what the pointer leaving fired belongs to the window left
  // Gauges of the window left that were drawn without an update are drawn
  // so in the replay while it shows that window.
  if (drawn_unupdated_ && recorder_.active() && !panel_->host().failures().empty()) {
    recorder_.drawn_without_update();
    drawn_unupdated_ = false;
  }
  current_ = size_t(int(current_) + step + int(panels_.size())) % panels_.size();
  panel_ = panels_[current_].get();
  recorder_.window(panel_->layout().window);
  history_.clear();
  const double z = zoom_;
  zoom_ = 0;
  set_zoom(z, view_.x + view_.w / 2, view_.y + view_.h / 2);
  // Not drawn yet (built again while paused): shown as it starts.
  if (started_) draw_shown_undrawn();
  after_build();
  clamp_pan();
}

// Draws the gauges of the window shown that have not drawn yet, without an
// update, and notes that they were (a failure switched on freezes them so).
void Workbench::draw_shown_undrawn() {
  if (!panel_) return;
  bool undrawn = false;
  for (const PlacedGauge& g : panel_->gauges()) undrawn |= g.gauge->picture().empty();
  if (!undrawn) return;
  panel_->draw_undrawn();
  drawn_without_update();
}

void Workbench::open_panel(const std::string& file) {
  std::vector<Layout> layout;
  try {
    layout = read_windows(file);
  } catch (const PanelError& e) {
    message(e.what(), true);
    return;
  }
  recorder_stop();
  const std::string previous = panel_file_;
  const std::set<std::string> dead = dead_;
  const size_t shown = current_;
  auto history = std::move(history_);
  auto events = std::move(events_);
  panel_file_ = file;
  dead_.clear();
  history_.clear();
  events_.clear();
  current_ = 0;
  // Should it not build, the previous panel comes back as it was (its dead
  // gauges not run, its event log and token histories kept) at its view.
  const bool opened = rebuild(layout, false, [&] {
    panel_file_ = previous;
    dead_ = dead;
    current_ = shown;
    history_ = std::move(history);
    events_ = std::move(events);
  });
  if (!opened) return;
  message("Opened " + file, false);
  double fit = fit_zoom();
  set_zoom(std::min(1.0, fit), view_.x + view_.w / 2, view_.y + view_.h / 2);
  center();
}

// After a panel is built, scaled or a gauge swapped: what the inspector lists.
void Workbench::after_build() {
  picture_dirty_ = true;
  full_upload_ = true;
  damage_.clear();
  if (!panel_) return;
  contract_.rebuild(*panel_);
  failure_catalog_.clear();
  for (const PlacedGauge& g : panel_->gauges()) {
    if (panel_->scale() == 1.0) sizes_[g.name] = {g.width, g.height};
    // One line per gauge and action: "rmiadf freezes root/0, root/0/0".
    std::map<std::pair<uint32_t, std::string>, std::string> lines;
    for (const host::ElementState* s : g.gauge->states_in_order()) {
      const FailureRecord* list = s->element->failures;
      for (int i = 0; list && i < 64 && list[i].key != 0; ++i) {
        const uint32_t action = list[i].action;
        std::string head = g.name + (action == 0   ? " freezes "
                                     : action == 2 ? " blanks "
                                                   : " (action " + std::to_string(action) + ") ");
        std::string& line = lines[{list[i].key, head}];
        line += (line.empty() ? head : ", ") + s->path;
      }
    }
    for (const auto& [key, line] : lines) failure_catalog_[key.first].push_back(line);
  }
  if (window_) SDL_SetWindowTitle(window_, ("gaugehost - " + panel_->layout().name).c_str());
  title_.clear();
}

}  // namespace viewer

#endif
