// After module code failed the viewer starts again (tools/isolation.h): what
// it takes over from the one that died, and what every viewer keeps as its
// snapshot for the one after it; a rebuild keeps the same.
#ifdef GAUGESET_HAVE_SDL
#include "tools/viewer/workbench.h"

#include <filesystem>
#include <iostream>

#include "tools/isolation.h"
#include "tools/viewer/text.h"

namespace viewer {

namespace fs = std::filesystem;

// Takes over from a viewer that died in module code: the banner names the
// gauge and the call, that gauge is left out, and the others are built from
// copies of the module copies the dead viewer ran, here in this viewer's own
// folder (the dead one's goes).
void Workbench::take_over(Carry c) {
  const isolation::Survival& s = *isolation::survival();
  dead_ = c.dead;
  sizes_ = c.sizes;
  originals_ = c.originals;
  refused_ = c.refused;
  const std::string module = s.module;
  std::string name;
  if (auto it = c.loaded.find(module); it != c.loaded.end()) name = it->second;
  if (!name.empty()) dead_.insert(name);
  const std::string started = c.started ? "The viewer started again with the values it had" : "The viewer started again";
  banner_ = s.failure;
  banner_gauge_ = name;
  if (!name.empty()) {
    // The dead copy's path reads as the module file it was copied from.
    replace_all(banner_, module, c.originals.count(name) ? c.originals.at(name) : name);
    banner_ = "Gauge " + name + " died: " + banner_ + ". " + started + "; " + name + " is not run until you reload it.";
  } else {
    banner_ += ". " + started + ".";
    // No gauge to leave out: should it fail so again before the window
    // runs, the viewer ends with that failure instead of starting over.
    if (!c.started) isolation::want_restart(false);
  }
  if (!c.recording.path.empty()) {
    // The session up to the failure, its file ended here: its replay runs
    // into the same failure.
    std::string why = s.failure, error;
    if (!name.empty()) replace_all(why, module, c.originals.count(name) ? c.originals.at(name) : name);
    const std::string& path = c.recording.path;
    if (Recorder::finish_cut(c.recording, why, error)) {
      std::cout << path << std::endl;
      message("Recorded " + path + " up to the failure; replay: gaugehost play " + path, false);
    } else {
      message(error, true);
    }
  }
  std::set<std::string> placed;
  if (c.has_designs)
    for (const Layout& l : c.designs)
      for (const auto& g : l.gauges) placed.insert(g.name);
  for (const auto& [gauge, copy] : c.running) {
    if (dead_.count(gauge) || !placed.count(gauge)) continue;
    std::string why;
    std::string kept = copies_.copy(copy, why, originals_.count(gauge) ? originals_[gauge] : copy);
    if (!kept.empty()) kept_copies_[gauge] = kept;
  }
  if (!c.copies.empty()) {
    std::error_code ec;
    fs::remove_all(c.copies, ec);
  }
  if (!c.panel_file.empty()) panel_file_ = c.panel_file;
  commands_read_ = std::streamoff(c.commands_read);
  if (c.started) {
    started_ = true;
    night_ = c.night;
    fps_ = c.fps;
    paused_ = c.paused;
    frame_count_ = c.frames;
    pins_ = c.pins;
    held_ = c;  // the values, for a snapshot kept while the panels are built
  }
  carry_ = std::move(c);
}

// A restarted viewer's panels: a gauge that cannot be built again (neither
// its copy nor its file loads) is left out as dead with its message in the
// banner; when no panel can be built at all, the viewer runs without one.
std::vector<std::unique_ptr<Panel>> Workbench::build_what_it_can() {
  std::vector<std::unique_ptr<Panel>> panels;
  while (!designs_.empty()) {
    std::string error;
    panels = build_all(designs_, error);
    if (!panels.empty()) break;
    const std::string gauge = gauge_at_fault(error);
    if (gauge.empty()) {
      cannot_build("The panel cannot be built again: " + error);
      break;
    }
    dead_.insert(gauge);
    if (banner_gauge_.empty()) banner_gauge_ = gauge;
    cannot_build(gauge + " cannot be built again: " + error + "; it is not run until you reload it.");
  }
  if (panels.empty()) {
    panel_watch_ = WatchedFile{.path = panel_file_};
    panel_watch_.loaded = panel_watch_.seen = stamp_of(panel_file_);
  }
  // The files as the dead viewer last took them, for the gauges that run
  // from its copies: a change it had not taken yet is taken now, and a
  // refused file is not tried again until it changes.
  for (auto& [name, file] : watched_)
    if (auto it = carry_->stamps.find(name); it != carry_->stamps.end() && kept_copies_.count(name))
      file.loaded = file.seen = it->second;
  if (carry_->panel_stamp && carry_->has_designs && panel_watch_.path == carry_->panel_file)
    panel_watch_.loaded = panel_watch_.seen = *carry_->panel_stamp;
  kept_copies_.clear();
  return panels;
}

// The gauge a build's message is about (it starts with the gauge's
// "FILE:LINE: "), or "" when it is about the panel.
std::string Workbench::gauge_at_fault(const std::string& error) const {
  for (const Layout& l : designs_)
    for (const auto& g : l.gauges)
      if (!dead_.count(g.name) && error.rfind(l.where(g.line), 0) == 0) return g.name;
  return "";
}

void Workbench::cannot_build(const std::string& text) {
  message(text, true);
  banner_ += (banner_.empty() ? "" : " ") + text;
}

Carry Workbench::capture() const {
  Carry c;
  c.panel_file = panel_file_;
  c.copies = copies_.folder();
  c.started = started_;
  c.night = night_;
  c.fps = fps_, c.paused = paused_;
  c.frames = frame_count_;
  if (window_) {
    c.has_view = true;
    c.zoom = zoom_, c.pan_x = pan_x_, c.pan_y = pan_y_;
    SDL_GetWindowPosition(window_, &c.window_x, &c.window_y);
    SDL_GetWindowSize(window_, &c.window_w, &c.window_h);
  } else if (carry_) {
    c.has_view = carry_->has_view;
    c.zoom = carry_->zoom, c.pan_x = carry_->pan_x, c.pan_y = carry_->pan_y;
    c.window_x = carry_->window_x, c.window_y = carry_->window_y;
    c.window_w = carry_->window_w, c.window_h = carry_->window_h;
  }
  c.pins = pins_;
  c.commands_read = int64_t(commands_read_);
  c.recording = recorder_.tail();
  if (!c.recording.path.empty()) c.recording.doing = recording_doing_;
  c.dead = dead_;
  c.loaded = loaded_;
  c.originals = originals_;
  c.sizes = sizes_;
  c.running = current_copy_;
  c.refused = refused_;
  c.designs = designs_;
  c.has_designs = true;
  c.window = current_;
  if (panels_.empty() && held_) {
    // Being built: what the panels had before.
    c.window = held_->window;
    c.tokens = held_->tokens;
    c.failures = held_->failures;
    c.stamps = held_->stamps;
    c.panel_stamp = held_->panel_stamp;
    return c;
  }
  for (const auto& [name, file] : watched_) c.stamps[name] = file.loaded;
  if (!panel_watch_.path.empty()) c.panel_stamp = panel_watch_.loaded;
  for (size_t w = 0; w < panels_.size(); ++w) {
    host::Host& host = panels_[w]->host();
    for (const auto& [t, v] : host.variables().all()) c.tokens[w][t] = host.variables().get(t);
    c.failures[w] = host.failures();
  }
  return c;
}

void Workbench::restore(const Carry& c) {
  for (size_t w = 0; w < panels_.size(); ++w) {
    host::Host& host = panels_[w]->host();
    if (auto it = c.tokens.find(w); it != c.tokens.end())
      for (const auto& [t, v] : it->second) host.variables().set(t, v);
    if (auto it = c.failures.find(w); it != c.failures.end()) host.failures() = it->second;
  }
  pins_ = c.pins;
}

void Workbench::keep_snapshot() { isolation::keep_snapshot(encode_carry(capture())); }

}  // namespace viewer

#endif
