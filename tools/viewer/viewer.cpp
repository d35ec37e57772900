// The SDL2 + Dear ImGui gauge workbench (SDL's software renderer).
#include "tools/viewer/viewer.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "host/gauge.h"
#include "host/module.h"
#include "host/panel/decor.h"
#include "host/panel/panel_cfg.h"
#include "host/raster/raster.h"
#include "tools/isolation.h"
#include "tools/viewer/carry.h"
#include "tools/viewer/contact_sheet.h"
#include "tools/viewer/files.h"
#include "tools/viewer/recorder.h"
#include "tools/viewer/text.h"
#include "tools/viewer/tokens.h"
#include "host/token_names.h"

#ifdef GAUGESET_HAVE_SDL
#include <SDL2/SDL.h>

#include "imgui.h"
#include "imgui_impl_sdl.h"
#include "imgui_impl_sdlrenderer.h"
#include "imgui_stdlib.h"
#include "tools/viewer/cursors.h"
#endif

namespace viewer {

bool restarting() {
  const isolation::Survival* s = isolation::survival();
  return s && s->restarts.load() > 0 && !isolation::latest_snapshot().empty();
}

#ifndef GAUGESET_HAVE_SDL

int run_viewer(const ViewerOptions&) {
  std::cerr << "gaugehost: this gaugehost was built without SDL2 and Dear ImGui, so it has no viewer; "
               "use --headless -o DIR to write the panel's pictures\n";
  return 2;
}

#else

namespace fs = std::filesystem;
using host::panel::Layout;
using host::panel::Panel;
using host::panel::PanelError;
using host::panel::PlacedGauge;

namespace {

// Zoom steps for the wheel and the keys; "fit" may land between them.
constexpr std::array<double, 17> kZooms{0.05, 0.1, 0.15, 0.2, 0.25, 0.33, 0.5, 0.67, 0.75, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0};
constexpr double kMinZoom = 0.05, kMaxZoom = 4.0;
constexpr int kTooltipDelayMs = 300;
constexpr int kHistory = 180;          // samples of each token's history (10 s at 18 a second)
constexpr Uint32 kChangedMs = 1500;    // a changed value stays highlighted this long
constexpr size_t kMaxLoggedEvents = 4000;
constexpr Uint32 kWatchPeriodMs = 400;
constexpr int kSidebarWidth = 380;

int no_display(const std::string& why) {
  std::cerr << "gaugehost: no display available (" << why
            << "); use --headless -o DIR to write the panel's pictures instead\n";
  return 2;
}

struct LoggedEvent {
  double seconds = 0;
  uint64_t frame = 0;
  uint32_t id = 0, value = 0;
  std::string source;  // "yoketoggle area 0", "enginestart update"
  int count = 1;       // repeats folded into this line
};

struct TokenHistory {
  std::deque<float> samples;
  double last = 0;
  bool known = false;
  Uint32 changed_at = 0;
};

fs::path numbered(const std::string& dir, const std::string& stem, const std::string& ext) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::path path;
  for (int n = 1; n < 100000; ++n) {
    path = fs::path(dir) / (stem + "-" + std::to_string(n) + ext);
    if (!fs::exists(path, ec)) break;
  }
  return path;
}

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

class Workbench {
 public:
  explicit Workbench(const ViewerOptions& options) : options_(options) {
    fps_ = options.frames_per_second;
    panel_file_ = options.panel_file;
  }
  ~Workbench() {
    recorder_stop();
    panel_ = nullptr;
    panels_.clear();  // the gauges go before the window and the copies' folder
    if (texture_) SDL_DestroyTexture(texture_);
    if (imgui_) {
      ImGui_ImplSDLRenderer_Shutdown();
      ImGui_ImplSDL2_Shutdown();
      ImGui::DestroyContext();
    }
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
  }

  // Builds the first panel: the one a dead viewer showed, with its values, or
  // the one asked for. Returns an exit code (2 with a message on failure).
  int start() {
    // From here a crash or hang in module code starts the viewer again, also
    // one while the panel is first built or in its first frames.
    isolation::want_restart(true);
    const bool again = restarting();
    if (again) take_over(decode_carry(isolation::latest_snapshot()));
    // A viewer that died before its window ran is started as it was asked
    // for, without the dead gauge.
    const bool fresh = !again || !carry_->started;
    if (again && carry_->has_designs && !carry_->designs.empty()) {
      designs_ = carry_->designs;
    } else if (again || options_.windows.empty()) {
      try {
        designs_ = read_windows(panel_file_);
      } catch (const PanelError& e) {
        if (!again) {
          std::cerr << "gaugehost: " << e.what() << "\n";
          return 2;
        }
        cannot_build(std::string("The panel cannot be built again: ") + e.what());
      }
    } else {
      designs_ = options_.windows;
    }
    std::string error;
    panels_ = again ? build_what_it_can() : build_all(designs_, error);
    if (panels_.empty() && !again) {
      std::cerr << "gaugehost: " << error << "\n";
      return 2;
    }
    current_ = 0;
    if (fresh) {
      night_ = options_.night;
    } else if (!panels_.empty()) {
      current_ = std::min(carry_->window, panels_.size() - 1);
      restore(*carry_);
    }
    if (!panels_.empty()) held_.reset();
    panel_ = panels_.empty() ? nullptr : panels_[current_].get();
    std::vector<Panel*> windows;
    for (auto& p : panels_) {
      windows.push_back(p.get());
      if (fresh)
        for (uint32_t key : options_.failures) p->host().failures().insert(key);
      p->set_night(night_);
    }
    if (fresh && !windows.empty() && options_.first_built) options_.first_built(windows);
    if (fresh) {
      for (int i = 0; i < options_.warm_up_frames; ++i)
        for (auto& p : panels_) p->frame();
    }
    after_build();
    take_events();
    return 0;
  }

  int open() {
    SDL_Rect usable{0, 0, 1600, 1000};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    screen_w_ = usable.w;
    screen_h_ = usable.h;
    // A restarted viewer may have no panel to show, only its banner.
    const int panel_w = panel_ ? panel_->design_layout().width : 640;
    const int panel_h = panel_ ? panel_->design_layout().height : 480;
    const std::string name = panel_ ? panel_->design_layout().name : std::string("no panel");
    // Room for the panel at 1x beside the sidebar, and for a good part of the
    // inspector below a short panel; never more than the screen.
    int want_w = panel_w + kSidebarWidth, want_h = std::max(panel_h + kMenuHeight + kStatusHeight + 4, 820);
    int w = std::clamp(want_w, 640, std::max(640, usable.w));
    int h = std::clamp(want_h, 480, std::max(480, usable.h));
    w = std::min(w, usable.w);
    h = std::min(h, usable.h);
    window_ = SDL_CreateWindow(("gaugehost - " + name).c_str(), usable.x + (usable.w - w) / 2,
                               usable.y + (usable.h - h) / 2, w, h, SDL_WINDOW_RESIZABLE);
    if (!window_) return no_display(std::string("cannot open a window: ") + SDL_GetError());
    SDL_SetWindowMaximumSize(window_, usable.w, usable.h);
    SDL_RaiseWindow(window_);  // the keyboard's, also where no window manager gives focus
    SDL_SetWindowMinimumSize(window_, 480, 360);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return no_display(std::string("no renderer: ") + SDL_GetError());
    cursors_ = std::make_unique<Cursors>();

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    imgui_ = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the layout is the viewer's, not a file's
    for (const char* font : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"}) {
      std::error_code ec;
      if (fs::exists(font, ec) && io.Fonts->AddFontFromFileTTF(font, 15.0f)) break;
    }
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0;
    style.FrameRounding = 3;
    style.ItemSpacing = ImVec2(6, 4);
    style.FramePadding = ImVec2(5, 3);
    ImGui_ImplSDL2_InitForSDLRenderer(window_);
    ImGui_ImplSDLRenderer_Init(renderer_);

    update_layout();
    if (carry_ && carry_->has_view) {
      zoom_ = carry_->zoom;
      apply_zoom();
      pan_x_ = carry_->pan_x;
      pan_y_ = carry_->pan_y;
      clamp_pan();
    } else {
      double fit = fit_zoom();
      zoom_ = std::min(1.0, fit);
      apply_zoom();
      center();
    }
    // Running: a crash in module code from here on starts the viewer again
    // with the values and the view it had.
    started_ = true;
    isolation::want_restart(true);
    keep_snapshot();
    return 0;
  }

  void run() {
    Uint32 next = SDL_GetTicks();
    Uint32 next_watch = SDL_GetTicks() + kWatchPeriodMs;
    while (running_) {
      Uint32 now = SDL_GetTicks();
      const Uint32 period = Uint32(std::lround(1000.0 / std::clamp(fps_, 1.0, 240.0)));
      int wait = paused_ ? 30 : std::min(30, int(next - now));
      // Keys held back from the last batch come first.
      std::vector<SDL_Event> held = std::move(held_keys_);
      held_keys_.clear();
      for (const SDL_Event& e : held) take(e);
      SDL_Event event;
      if (!held.empty() || SDL_WaitEventTimeout(&event, std::max(wait, 1))) {
        if (held.empty()) take(event);
        while (SDL_PollEvent(&event)) take(event);
      }
      keys_down_.clear();
      follow_commands();
      now = SDL_GetTicks();
      if (int(now - next_watch) >= 0) {
        watch_files();
        next_watch = now + kWatchPeriodMs;
      }
      if (paused_) next = now + period;
      if ((!paused_ && int(now - next) >= 0) || step_) {
        sim_frame();
        step_ = false;
        next += period;
        if (int(now - next) > int(period)) next = now + period;  // fell behind: do not race to catch up
      }
      if (running_) render();
    }
    isolation::want_restart(false);
  }

 private:
  static constexpr int kMenuHeight = 22;
  static constexpr int kStatusHeight = 24;

  // ---- panels ------------------------------------------------------------------

  // Takes over from a viewer that died in module code: the banner names the
  // gauge and the call, that gauge is left out, and the others are built from
  // copies of the module copies the dead viewer ran, here in this viewer's own
  // folder (the dead one's goes).
  void take_over(Carry c) {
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
      pins_ = c.pins;
      held_ = c;  // the values, for a snapshot kept while the panels are built
    }
    carry_ = std::move(c);
  }

  // A restarted viewer's panels: a gauge that cannot be built again (neither
  // its copy nor its file loads) is left out as dead with its message in the
  // banner; when no panel can be built at all, the viewer runs without one.
  std::vector<std::unique_ptr<Panel>> build_what_it_can() {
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
  std::string gauge_at_fault(const std::string& error) const {
    for (const Layout& l : designs_)
      for (const auto& g : l.gauges)
        if (!dead_.count(g.name) && error.rfind(l.where(g.line), 0) == 0) return g.name;
    return "";
  }

  void cannot_build(const std::string& text) {
    message(text, true);
    banner_ += (banner_.empty() ? "" : " ") + text;
  }

  // The module file a placement names, as the panel would look it up.
  std::string original_path(const Layout& layout, const std::string& module) const {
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
  std::string plain(std::string message) const {
    for (const auto& [copy, name] : loaded_) {
      auto it = originals_.find(name);
      if (it != originals_.end()) replace_all(message, copy, it->second);
    }
    return message;
  }

  std::vector<Layout> read_windows(const std::string& file) const {
    if (options_.read_windows) return options_.read_windows(file);
    return {host::panel::read_layout(file)};
  }

  // Every window's panel, or none (and `error`) when one cannot be built.
  std::vector<std::unique_ptr<Panel>> build_all(const std::vector<Layout>& designs, std::string& error) {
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
  std::unique_ptr<Panel> build(const Layout& design, std::string& error, Panel* shares_tokens_with = nullptr) {
    Layout layout = design;
    layout.gauges.erase(std::remove_if(layout.gauges.begin(), layout.gauges.end(),
                                       [&](const auto& g) { return dead_.count(g.name) > 0; }),
                        layout.gauges.end());
    host::panel::PanelOptions po;
    po.module_dir = options_.module_dir;
    po.shares_tokens_with = shares_tokens_with;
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

  Carry capture() const {
    Carry c;
    c.panel_file = panel_file_;
    c.copies = copies_.folder();
    c.started = started_;
    c.night = night_;
    c.fps = fps_, c.paused = paused_;
    if (window_) {
      c.has_view = true;
      c.zoom = zoom_, c.pan_x = pan_x_, c.pan_y = pan_y_;
    } else if (carry_) {
      c.has_view = carry_->has_view;
      c.zoom = carry_->zoom, c.pan_x = carry_->pan_x, c.pan_y = carry_->pan_y;
    }
    c.pins = pins_;
    c.commands_read = int64_t(commands_read_);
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

  void restore(const Carry& c) {
    for (size_t w = 0; w < panels_.size(); ++w) {
      host::Host& host = panels_[w]->host();
      if (auto it = c.tokens.find(w); it != c.tokens.end())
        for (const auto& [t, v] : it->second) host.variables().set(t, v);
      if (auto it = c.failures.find(w); it != c.failures.end()) host.failures() = it->second;
    }
    pins_ = c.pins;
  }

  // Builds the panel again from `design` (an edited file, a gauge reloaded
  // after it died), keeping the values, failures and pins. When it cannot be
  // built, the message shows, `undo` runs and the previous layout comes back.
  // True when the panels of `designs` run now.
  bool rebuild(const std::vector<Layout>& designs, bool keep_state, const std::function<void()>& undo = {}) {
    Carry c = capture();
    if (!keep_state) {
      c.tokens.clear();
      c.failures.clear();
      pins_.clear();
    }
    std::vector<Layout> previous = designs_;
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
      std::string again;
      panels_ = build_all(designs_, again);
      if (panels_.empty()) message("Nor the previous one: " + again, true);
    }
    if (keep_state) restore(c);
    if (!panels_.empty()) held_.reset();
    current_ = panels_.empty() ? 0 : std::min(current_, panels_.size() - 1);
    panel_ = panels_.empty() ? nullptr : panels_[current_].get();
    for (auto& p : panels_) p->set_night(night_);
    after_build();
    double z = zoom_;
    zoom_ = 0;
    set_zoom(z, view_.x + view_.w / 2, view_.y + view_.h / 2);
    return built;
  }

  // The next (or previous) window of a panel.cfg; the pointer leaves the one
  // shown, the pins stay with it.
  void switch_window(int step) {
    if (panels_.size() < 2) return;
    if (button_down_ && px_ >= 0) panel_->release(px_, py_);
    button_down_ = false;
    panel_->move(-1, -1);
    px_ = py_ = -1;
    pins_.clear();
    take_events();  // what the pointer leaving fired belongs to the window left
    current_ = size_t(int(current_) + step + int(panels_.size())) % panels_.size();
    panel_ = panels_[current_].get();
    recorder_.window(panel_->layout().window);
    history_.clear();
    const double z = zoom_;
    zoom_ = 0;
    set_zoom(z, view_.x + view_.w / 2, view_.y + view_.h / 2);
    after_build();
    clamp_pan();
  }

  void open_panel(const std::string& file) {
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
    panel_file_ = file;
    dead_.clear();
    history_.clear();
    events_.clear();
    current_ = 0;
    // Should it not build, the previous panel comes back as it was, its dead gauges not run.
    const bool opened = rebuild(layout, false, [&] {
      panel_file_ = previous;
      dead_ = dead;
    });
    if (opened) message("Opened " + file, false);
    double fit = fit_zoom();
    set_zoom(std::min(1.0, fit), view_.x + view_.w / 2, view_.y + view_.h / 2);
    center();
  }

  // After a panel is built, scaled or a gauge swapped: what the inspector lists.
  void after_build() {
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

  // ---- hot reload --------------------------------------------------------------

  void watch_files() {
    // Also with no panel (none could be built): a mended file builds one.
    if (!panel_watch_.path.empty() && panel_watch_.changed()) {
      panel_watch_.taken();
      try {
        std::vector<Layout> layouts = read_windows(panel_watch_.path);
        message("The panel file changed: built again", false);
        rebuild(layouts, true);
      } catch (const PanelError& e) {
        message(std::string("The edited panel file is refused, the panel runs on as it was: ") + e.what(), true);
      }
      return;
    }
    if (!panel_) return;
    for (auto& [name, file] : watched_)
      if (file.changed()) {
        file.taken();
        reload(name);
        return;  // the watched list may have changed
      }
  }

  // Swaps a gauge for a fresh copy of its module file; a refused file leaves
  // the running gauge as it is. The name is taken by value: one from dead_ or
  // watched_ may leave them here.
  void reload(std::string name) {
    if (dead_.count(name)) {
      dead_.erase(name);
      message("Reloading " + name + " (it had died)", false);
      // Should it not load, it stays dead and the rest runs on.
      rebuild(designs_, true, [&] { dead_.insert(name); });
      return;
    }
    int index = -1;
    Panel* owner = nullptr;
    for (auto& p : panels_)
      for (size_t i = 0; i < p->gauges().size(); ++i)
        if (p->gauges()[i].name == name) index = int(i), owner = p.get();
    if (!owner) return;
    const std::string original = originals_[name];
    std::string error;
    std::string copy = copies_.copy(original, error);
    if (copy.empty()) {
      message(error, true);
      return;
    }
    loaded_[copy] = name;
    keep_snapshot();
    take_events();
    std::string old_copy = owner->gauges()[index].gauge->module().path();
    try {
      owner->replace_module(index, copy);
    } catch (const host::LoadError& e) {
      std::string text = e.what();
      replace_all(text, copy, original);
      message("The rebuilt " + name + " is refused; the old one runs on: " + text, true);
      refused_.insert(name);
      loaded_.erase(copy);
      std::error_code ec;
      fs::remove(copy, ec);
      return;
    }
    if (old_copy != copy) {
      std::error_code ec;
      fs::remove(old_copy, ec);
    }
    current_copy_[name] = copy;
    refused_.erase(name);
    ++reloads_[name];
    message("Reloaded " + name + " from " + original, false);
    after_build();
  }

  // ---- frames and events ---------------------------------------------------------

  void sim_frame() {
    if (!panel_) return;
    for (const auto& [t, v] : pins_) panel_->host().variables().set(t, v);
    for (auto& p : panels_) p->frame();  // every window runs, shown or not
    // And again after it: the sim model's step would move a pinned token.
    for (const auto& [t, v] : pins_) panel_->host().variables().set(t, v);
    ++frame_count_;
    fps_times_.push_back(SDL_GetTicks());
    while (!fps_times_.empty() && SDL_GetTicks() - fps_times_.front() > 1000) fps_times_.pop_front();
    EventList fired = take_events();
    recorder_.frame(pins_, fired);
    contract_.observe(*panel_);
    sample_tokens();
    picture_dirty_ = true;
    keep_snapshot();
  }

  // Moves the host's key events into the log; returns them for the recorder.
  EventList take_events() {
    EventList out;
    const double seconds = SDL_WasInit(SDL_INIT_TIMER | SDL_INIT_VIDEO) ? SDL_GetTicks() / 1000.0 : 0;
    for (auto& window : panels_) {
    Panel* panel = window.get();
    for (const host::KeyEvent& e : panel->host().key_events()) {
      // Every window's, in window order: the order their frames fired them in,
      // as a replay lists them.
      out.push_back({e.id, e.value});
      std::string source = "host";
      for (const PlacedGauge& g : panel->gauges())
        if (g.gauge == e.gauge) {
          source = g.name;
          if (e.area >= 0) source += " area " + std::to_string(e.area);
        }
      // Folding: an event like one of the latest lines counts there (the
      // engine start panel fires two events every frame).
      if (fold_repeats_) {
        bool folded = false;
        for (size_t back = 0; back < std::min<size_t>(events_.size(), 8) && !folded; ++back) {
          auto line = events_.end() - 1 - back;
          if (line->id == e.id && line->value == e.value && line->source == source) {
            LoggedEvent moved = *line;  // to the top: the latest
            ++moved.count;
            moved.seconds = seconds;
            moved.frame = frame_count_;
            events_.erase(line);
            events_.push_back(moved);
            folded = true;
          }
        }
        if (folded) continue;
      }
      events_.push_back({seconds, frame_count_, e.id, e.value, source, 1});
      if (events_.size() > kMaxLoggedEvents) events_.pop_front();
    }
    panel->host().clear_key_events();
    }
    return out;
  }

  void sample_tokens() {
    if (!panel_) return;
    const Uint32 now = SDL_GetTicks();
    for (uint32_t t : contract_.all()) {
      double v = panel_->host().variables().get(t);
      TokenHistory& h = history_[t];
      if (h.known && !(v == h.last || (std::isnan(v) && std::isnan(h.last)))) h.changed_at = now;
      h.last = v;
      h.known = true;
      h.samples.push_back(float(v));
      if (h.samples.size() > size_t(kHistory)) h.samples.pop_front();
    }
  }

  void set_token(uint32_t token, double value) {
    if (!panel_) return;
    panel_->host().variables().set(token, value);
    double stored = panel_->host().variables().get(token);
    if (pins_.count(token)) pins_[token] = stored;
    recorder_.set(token, stored);
  }

  void set_failure(uint32_t key, bool on) {
    if (!panel_) return;
    auto& failures = panel_->host().failures();
    if (on == (failures.count(key) > 0)) return;
    if (on) failures.insert(key);
    else failures.erase(key);
    recorder_.fail(key, on);
  }

  void set_night(bool night) {
    if (night != night_) recorder_.night(night);
    night_ = night;
    for (auto& p : panels_) p->set_night(night);
    picture_dirty_ = true;
  }

  void message(const std::string& text, bool error) {
    messages_.push_back({text, error, SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetTicks() : 0u});
    if (messages_.size() > 200) messages_.pop_front();
    if (error) std::cerr << "gaugehost: " << text << "\n";
    if (error) last_error_ = text;
  }

  void keep_snapshot() { isolation::keep_snapshot(encode_carry(capture())); }

  // ---- view ---------------------------------------------------------------------

  void update_layout() {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    window_w_ = w;
    window_h_ = h;
    sidebar_w_ = std::min(kSidebarWidth, std::max(240, w / 2));
    float top = float(kMenuHeight) + (banner_.empty() ? 0.f : float(banner_h_));
    view_ = Rect{0, top, float(std::max(1, w - sidebar_w_)), float(std::max(1, h - int(top) - kStatusHeight))};
  }

  double fit_zoom() const {
    if (!panel_) return 1.0;
    const Layout& l = panel_->design_layout();
    double z = std::min(view_.w / l.width, view_.h / l.height);
    return std::clamp(std::floor(z * 100) / 100, kMinZoom, kMaxZoom);
  }

  void apply_zoom() {
    if (!panel_) return;
    panel_->set_scale(zoom_);
    after_build();
    picture_dirty_ = true;
  }

  // Zooms keeping the panel point under (wx, wy) where it is.
  void set_zoom(double zoom, float wx, float wy) {
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (zoom == zoom_ || !panel_) {
      zoom_ = zoom;
      return;
    }
    double old = zoom_ > 0 ? zoom_ : zoom;
    double px = (wx - view_.x + pan_x_) / old, py = (wy - view_.y + pan_y_) / old;
    zoom_ = zoom;
    apply_zoom();
    pan_x_ = px * zoom_ - (wx - view_.x);
    pan_y_ = py * zoom_ - (wy - view_.y);
    clamp_pan();
  }

  void zoom_step(int direction, float wx, float wy) {
    double target = zoom_;
    if (direction > 0) {
      for (double z : kZooms)
        if (z > zoom_ + 1e-6) {
          target = z;
          break;
        }
    } else {
      for (auto it = kZooms.rbegin(); it != kZooms.rend(); ++it)
        if (*it < zoom_ - 1e-6) {
          target = *it;
          break;
        }
    }
    set_zoom(target, wx, wy);
  }

  // Panel (at the zoom) smaller than the view: centred; larger: kept covering it.
  void clamp_pan() {
    if (!panel_) return;
    const Layout& l = panel_->layout();
    // A panel smaller than the view stands at its top-left corner.
    auto clamp_axis = [](double pan, double size, double view) {
      if (size <= view) return 0.0;
      return std::clamp(pan, 0.0, size - view);
    };
    pan_x_ = clamp_axis(pan_x_, l.width, view_.w);
    pan_y_ = clamp_axis(pan_y_, l.height, view_.h);
  }

  void center() {
    if (!panel_) return;
    pan_x_ = (panel_->layout().width - view_.w) / 2;
    pan_y_ = (panel_->layout().height - view_.h) / 2;
    clamp_pan();
  }

  // Window pixels to the panel's pixels at the zoom, and to 1x.
  int panel_x(float wx) const { return int(std::floor(wx - view_.x + pan_x_)); }
  int panel_y(float wy) const { return int(std::floor(wy - view_.y + pan_y_)); }
  int design_x(int px) const { return int(std::floor(px / zoom_)); }
  int design_y(int py) const { return int(std::floor(py / zoom_)); }
  float window_x(double px) const { return float(px - pan_x_ + view_.x); }
  float window_y(double py) const { return float(py - pan_y_ + view_.y); }

  // ---- input ----------------------------------------------------------------------

  void pointer_to_panel(const char* what, float wx, float wy) {
    if (!panel_) return;
    int px = panel_x(wx), py = panel_y(wy);
    px_ = px;
    py_ = py;
    const std::string w = what;
    if (w == "press") panel_->press(px, py);
    else if (w == "release") panel_->release(px, py);
    else panel_->move(px, py);
    EventList fired = take_events();
    if (w == "press" || w == "release" || button_down_) recorder_.pointer(what, design_x(px), design_y(py), fired);
  }

  // ImGui 1.86 reads keys as held or not once a frame: a key pressed and let
  // go before the next frame would be lost (a quick ctrl+A, Enter). The
  // release, and every key after it, waits for the next frame.
  void take(const SDL_Event& e) {
    const bool keyboard = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT;
    if (keyboard && (!held_keys_.empty() || (e.type == SDL_KEYUP && keys_down_.count(e.key.keysym.scancode)))) {
      held_keys_.push_back(e);
      return;
    }
    if (e.type == SDL_KEYDOWN) keys_down_.insert(e.key.keysym.scancode);
    handle(e);
  }

  void handle(const SDL_Event& e) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    ImGuiIO& io = ImGui::GetIO();
    switch (e.type) {
      case SDL_QUIT: running_ = false; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
          update_layout();
          clamp_pan();
        }
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) mouse_x_ = mouse_y_ = -1;
        if (e.window.event == SDL_WINDOWEVENT_LEAVE && !button_down_ && panel_) {
          px_ = py_ = -1;
          panel_->move(-1, -1);
          over_view_ = false;
        }
        break;
      case SDL_MOUSEMOTION: {
        last_motion_ = SDL_GetTicks();
        mouse_x_ = float(e.motion.x);
        mouse_y_ = float(e.motion.y);
        over_view_ = view_.contains(mouse_x_, mouse_y_) && !imgui_hovered_;
        if (panning_) {
          pan_x_ = pan_start_x_ - (e.motion.x - pan_from_x_);
          pan_y_ = pan_start_y_ - (e.motion.y - pan_from_y_);
          clamp_pan();
          break;
        }
        if (button_down_ || over_view_) pointer_to_panel("move", mouse_x_, mouse_y_);
        else if (px_ != -1 && panel_) {
          px_ = py_ = -1;
          panel_->move(-1, -1);
        }
        break;
      }
      case SDL_MOUSEBUTTONDOWN: {
        ++buttons_seen_[0];
        float x = float(e.button.x), y = float(e.button.y);
        mouse_x_ = x, mouse_y_ = y;
        bool in_view = view_.contains(x, y) && !imgui_hovered_;
        if (!in_view) break;
        if (e.button.button == SDL_BUTTON_MIDDLE || (e.button.button == SDL_BUTTON_LEFT && space_held_)) {
          panning_ = true;
          pan_from_x_ = e.button.x, pan_from_y_ = e.button.y;
          pan_start_x_ = pan_x_, pan_start_y_ = pan_y_;
          break;
        }
        if (e.button.button != SDL_BUTTON_LEFT) break;
        button_down_ = true;
        pointer_to_panel("press", x, y);
        break;
      }
      case SDL_MOUSEBUTTONUP:
        ++buttons_seen_[1];
        mouse_x_ = float(e.button.x), mouse_y_ = float(e.button.y);
        if (panning_ && (e.button.button == SDL_BUTTON_MIDDLE || e.button.button == SDL_BUTTON_LEFT)) {
          panning_ = false;
          break;
        }
        if (e.button.button != SDL_BUTTON_LEFT || !button_down_) break;
        button_down_ = false;
        pointer_to_panel("release", float(e.button.x), float(e.button.y));
        break;
      case SDL_MOUSEWHEEL:
        if (view_.contains(mouse_x_, mouse_y_) && !imgui_hovered_ && e.wheel.y != 0)
          zoom_step(e.wheel.y > 0 ? 1 : -1, mouse_x_, mouse_y_);
        break;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_SPACE && !io.WantTextInput) space_held_ = true;
        if (!io.WantCaptureKeyboard && !io.WantTextInput && !(e.key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)))
          key(e.key.keysym.sym);
        break;
      case SDL_KEYUP:
        if (e.key.keysym.sym == SDLK_SPACE) space_held_ = false;
        break;
      default: break;
    }
  }

  void zoom_key(int direction) {
    bool at_pointer = view_.contains(mouse_x_, mouse_y_);
    zoom_step(direction, at_pointer ? mouse_x_ : view_.x + view_.w / 2, at_pointer ? mouse_y_ : view_.y + view_.h / 2);
  }

  void key(SDL_Keycode k) {
    switch (k) {
      case SDLK_ESCAPE: running_ = false; break;
      case SDLK_n: set_night(!night_); break;
      case SDLK_F1: toggle_failure(1); break;
      case SDLK_F2: toggle_failure(11); break;
      case SDLK_F3: toggle_failure(16); break;
      case SDLK_s: screenshot(""); break;
      case SDLK_c: write_contact_sheet(""); break;
      case SDLK_a: show_areas_ = !show_areas_; break;
      case SDLK_p: paused_ = !paused_; break;
      case SDLK_PERIOD: step_ = true; break;
      case SDLK_r: toggle_record(); break;
      case SDLK_F5: reload_panel(); break;
      case SDLK_TAB: switch_window((SDL_GetModState() & KMOD_SHIFT) ? -1 : 1); break;
      case SDLK_0: fit(); break;
      case SDLK_1: set_zoom(1.0, view_.x + view_.w / 2, view_.y + view_.h / 2); break;
      case SDLK_PLUS: case SDLK_EQUALS: case SDLK_KP_PLUS: zoom_key(1); break;
      case SDLK_MINUS: case SDLK_KP_MINUS: zoom_key(-1); break;
      default: break;
    }
  }

  void toggle_failure(uint32_t key) {
    if (panel_) set_failure(key, !panel_->host().failures().count(key));
  }

  void fit() {
    set_zoom(fit_zoom(), view_.x + view_.w / 2, view_.y + view_.h / 2);
    center();
  }

  void reload_panel() {
    try {
      rebuild(read_windows(panel_file_), true);
      message("Built the panel again from " + panel_file_, false);
    } catch (const PanelError& e) {
      message(e.what(), true);
    }
  }

  // ---- files ----------------------------------------------------------------------

  void screenshot(const std::string& file) {
    if (!panel_) return;
    fs::path path = file.empty() ? numbered(options_.screenshot_dir, "panel-screenshot", ".png") : fs::path(file);
    std::string error;
    if (raster::write_png(path.string(), composed(), error)) {
      std::cout << path.string() << std::endl;
      message("Screenshot " + path.string(), false);
    } else {
      message(path.string() + ": " + error, true);
    }
  }

  void write_contact_sheet(const std::string& file) {
    if (!panel_) return;
    fs::path path = file.empty() ? numbered(options_.screenshot_dir, "contact-sheet", ".png") : fs::path(file);
    std::string error;
    if (raster::write_png(path.string(), contact_sheet(*panel_), error)) {
      std::cout << path.string() << std::endl;
      message("Contact sheet " + path.string(), false);
    } else {
      message(path.string() + ": " + error, true);
    }
  }

  // Recording starts from the panel as its file builds it (module state fresh,
  // as a replay starts) with the current values and failures.
  void toggle_record(const std::string& file = "") {
    if (recorder_.active()) {
      recorder_stop();
      return;
    }
    if (!panel_) return;
    fs::path path = file.empty() ? numbered(options_.screenshot_dir, "session", ".scn") : fs::path(file);
    reload_panel();
    if (!panel_) return;
    std::map<uint32_t, double> tokens;
    for (const auto& [t, v] : panel_->host().variables().all()) tokens[t] = panel_->host().variables().get(t);
    std::error_code ec;
    std::string panel_path = fs::absolute(panel_file_, ec).string();
    // A panel.cfg's replay starts on its first window: name another one shown.
    const int window = current_ > 0 ? panel_->layout().window : -1;
    recorder_.start(path.string(), panel_path, tokens, panel_->host().failures(), night_, window);
    message("Recording to " + path.string(), false);
  }

  void recorder_stop() {
    if (!recorder_.active() || !panel_) return;
    std::map<uint32_t, double> tokens;
    for (uint32_t t : contract_.all()) tokens[t] = panel_->host().variables().get(t);
    std::string error;
    std::string path = recorder_.path();
    if (!recorder_.stop(tokens, pins_, error)) {
      message(error, true);
      return;
    }
    // The picture a replay's final snapshot should match.
    fs::path picture = fs::path(path).replace_extension(".final.png");
    raster::write_png(picture.string(), composed(), error);
    std::cout << path << std::endl;
    // A panel.cfg's modules are found in the gauges folder the viewer was given.
    std::string replay = "gaugehost play " + path;
    if (host::panel::is_panel_cfg(panel_file_) && !options_.module_dir.empty()) replay += " --gauges " + options_.module_dir;
    message("Recorded " + path + " (" + std::to_string(recorder_.frames()) + " frames); replay: " + replay, false);
  }

  // Taken after two more frames of the interface, so what the commands before
  // it changed has settled.
  void window_shot(const std::string& file) {
    window_shot_ = file;
    window_shot_wait_ = 2;
  }

  // ---- the command channel ------------------------------------------------------
  //
  // One command a line, appended to the --commands file: set T V, pin T [V],
  // unpin T, fail K, repair K, night on|off, zoom Z [WX WY], fit, pan X Y,
  // rate FPS, pause, resume, step [N], areas on|off, search TEXT, tab NAME,
  // screenshot FILE, window-shot FILE, contact-sheet FILE, record FILE,
  // record stop, reload GAUGE, open FILE, clear-events, dump FILE, quit.

  void follow_commands() {
    if (options_.commands_file.empty()) return;
    std::ifstream in(options_.commands_file, std::ios::binary);
    if (!in) return;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size <= commands_read_) return;
    in.seekg(commands_read_);
    std::string chunk(size_t(size - commands_read_), '\0');
    in.read(chunk.data(), std::streamsize(chunk.size()));
    size_t end = chunk.rfind('\n');
    if (end == std::string::npos) return;  // a line still being written
    commands_read_ += std::streamoff(end + 1);
    std::istringstream lines(chunk.substr(0, end + 1));
    std::string line;
    while (std::getline(lines, line)) command(line);
  }

  void command(const std::string& line) {
    std::istringstream words(line);
    std::string op;
    words >> op;
    auto rest = [&] {
      std::string r;
      std::getline(words, r);
      size_t a = r.find_first_not_of(' ');
      return a == std::string::npos ? std::string() : r.substr(a);
    };
    const float cx = view_.x + view_.w / 2, cy = view_.y + view_.h / 2;
    if (op == "set") {
      uint32_t t = 0;
      double v = 0;
      words >> t >> v;
      set_token(t, v);
    } else if (op == "pin") {
      uint32_t t = 0;
      words >> t;
      double v = panel_ ? panel_->host().variables().get(t) : 0;
      if (words >> v) set_token(t, v);
      pins_[t] = panel_ ? panel_->host().variables().get(t) : v;
    } else if (op == "unpin") {
      uint32_t t = 0;
      words >> t;
      pins_.erase(t);
    } else if (op == "fail" || op == "repair") {
      uint32_t k = 0;
      words >> k;
      set_failure(k, op == "fail");
    } else if (op == "night") {
      set_night(rest() == "on");
    } else if (op == "zoom") {
      double z = 1;
      float x = cx, y = cy;
      words >> z >> x >> y;
      set_zoom(z, x, y);
    } else if (op == "fit") {
      fit();
    } else if (op == "pan") {
      words >> pan_x_ >> pan_y_;
      clamp_pan();
    } else if (op == "rate") {
      words >> fps_;
      fps_ = std::clamp(fps_, 1.0, 240.0);
    } else if (op == "pause") {
      paused_ = true;
    } else if (op == "resume") {
      paused_ = false;
    } else if (op == "step") {
      int n = 1;
      words >> n;
      for (int i = 0; i < n; ++i) sim_frame();
    } else if (op == "areas") {
      show_areas_ = rest() == "on";
    } else if (op == "search") {
      search_ = rest();
    } else if (op == "tab") {
      select_tab_ = rest();
    } else if (op == "screenshot") {
      screenshot(rest());
    } else if (op == "window-shot") {
      window_shot(rest());
    } else if (op == "contact-sheet") {
      write_contact_sheet(rest());
    } else if (op == "record") {
      std::string file = rest();
      if (file == "stop") recorder_stop();
      else if (!recorder_.active()) toggle_record(file);
    } else if (op == "reload") {
      reload(rest());
    } else if (op == "open") {
      open_panel(rest());
    } else if (op == "clear-events") {
      events_.clear();
    } else if (op == "dump") {
      dump(rest());
    } else if (op == "quit") {
      running_ = false;
    } else if (!op.empty()) {
      message("unknown command: " + line, true);
    }
  }

  // The viewer's state as lines of words, written whole (for tests).
  void dump(const std::string& file) {
    std::ostringstream out;
    out << "window " << window_w_ << " " << window_h_ << "\n";
    out << "screen " << screen_w_ << " " << screen_h_ << "\n";
    out << "view " << view_.x << " " << view_.y << " " << view_.w << " " << view_.h << "\n";
    out << "zoom " << zoom_ << "\npan " << pan_x_ << " " << pan_y_ << "\n";
    out << "frame " << frame_count_ << "\npaused " << paused_ << "\nrate " << fps_ << "\nreached "
        << fps_times_.size() << "\n";
    out << "night " << night_ << "\nareas " << show_areas_ << "\n";
    out << "recording " << recorder_.active() << " " << recorder_.path() << "\n";
    out << "input " << imgui_hovered_ << " " << ImGui::IsAnyItemActive() << " " << over_view_ << " " << button_down_
        << " " << ImGui::GetIO().WantTextInput << "\n";
    out << "search " << search_ << "\n";
    out << "buttons " << buttons_seen_[0] << " " << buttons_seen_[1] << " at " << ImGui::GetIO().MousePos.x << " "
        << ImGui::GetIO().MousePos.y << "\n";
    out << "restarts " << (isolation::survival() ? isolation::survival()->restarts.load() : 0u) << "\n";
    if (!banner_.empty()) out << "banner " << banner_ << "\n";
    if (panel_) {
      out << "panel " << panel_->design_layout().file << "\n";
      out << "showing " << current_ + 1 << " " << panels_.size() << "\n";
      out << "picture " << panel_->layout().width << " " << panel_->layout().height << "\n";
      for (const PlacedGauge& g : panel_->gauges())
        out << "gauge " << g.name << " " << g.x << " " << g.y << " " << g.width << " " << g.height << " reloads "
            << reloads_[g.name] << "\n";
      for (const auto& [t, v] : panel_->host().variables().all())
        out << "token " << t << " " << scenario_number(panel_->host().variables().get(t)) << "\n";
      for (uint32_t t : contract_.all()) out << "inspected " << t << "\n";
      for (uint32_t k : panel_->host().failures()) out << "failure " << k << "\n";
      for (const auto& [k, paths] : failure_catalog_) out << "failure-key " << k << " " << paths.size() << "\n";
      host::panel::PanelHover h = panel_->hover();
      out << "hover " << h.gauge << " " << h.cursor << " " << h.help_id << " " << h.help_text << "\n";
    }
    for (const auto& [t, v] : pins_) out << "pin " << t << " " << scenario_number(v) << "\n";
    for (const auto& d : dead_) out << "dead " << d << "\n";
    for (const LoggedEvent& e : events_)
      out << "event " << e.frame << " " << e.id << " " << e.value << " " << e.count << " " << e.source << "\n";
    for (const auto& m : messages_) out << (m.error ? "error " : "message ") << m.text << "\n";
    for (const auto& line : tooltip_) out << "tooltip " << line << "\n";
    for (const auto& [name, r] : widgets_) out << "widget " << name << " " << r.x << " " << r.y << " " << r.w << " " << r.h << "\n";
    std::string tmp = file + ".tmp";
    {
      std::ofstream f(tmp);
      f << out.str() << "end\n";
    }
    std::error_code ec;
    fs::rename(tmp, file, ec);
  }

  // ---- drawing --------------------------------------------------------------------

  void mark(const std::string& name) {
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    widgets_[name] = Rect{a.x, a.y, b.x - a.x, b.y - a.y};
  }

  // The panel's picture, composed: what changed since the last upload is
  // kept for it, whoever asked for the picture.
  const raster::Image& composed() {
    const raster::Image& image = panel_->compose();
    for (const raster::Rect& r : panel_->dirty_rects()) damage_.push_back(r);
    return image;
  }

  // The panel picture into the texture: only the part in view (a zoomed
  // panel is much larger than the window), and of it only the rectangles the
  // panel says changed, unless the view moved or the texture is new.
  void upload_picture(const SDL_Rect& visible) {
    if (!panel_) return;
    bool moved = visible.x != uploaded_.x || visible.y != uploaded_.y || visible.w != uploaded_.w ||
                 visible.h != uploaded_.h;
    if (!picture_dirty_ && !moved && texture_ && damage_.empty()) return;
    const raster::Image& image = composed();
    if (image.empty()) return;
    bool whole = moved || full_upload_;
    if (!texture_ || texture_w_ != image.width || texture_h_ != image.height) {
      whole = true;
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, image.width,
                                   image.height);
      texture_w_ = image.width;
      texture_h_ = image.height;
    }
    std::vector<SDL_Rect> parts;
    const raster::Rect view{visible.x, visible.y, visible.x + visible.w, visible.y + visible.h};
    if (whole) {
      parts.push_back(visible);
    } else {
      for (const raster::Rect& d : damage_) {
        raster::Rect r{std::max(d.x0, view.x0), std::max(d.y0, view.y0), std::min(d.x1, view.x1), std::min(d.y1, view.y1)};
        if (!r.empty()) parts.push_back({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
      }
    }
    for (SDL_Rect r : parts) {
      r.w = std::min(r.w, image.width - r.x);
      r.h = std::min(r.h, image.height - r.y);
      void* pixels = nullptr;
      int pitch = 0;
      if (!texture_ || r.w <= 0 || r.h <= 0 || SDL_LockTexture(texture_, &r, &pixels, &pitch) != 0) continue;
      for (int y = 0; y < r.h; ++y)
        std::memcpy(static_cast<char*>(pixels) + size_t(y) * pitch, &image.pixels[size_t(r.y + y) * image.width + r.x],
                    size_t(r.w) * 4);
      SDL_UnlockTexture(texture_);
    }
    damage_.clear();
    uploaded_ = visible;
    picture_dirty_ = false;
    full_upload_ = false;

  }

  void render() {
    update_layout();
    ImGuiIO& io = ImGui::GetIO();
    // Over the panel the gauges' cursors show, elsewhere ImGui's.
    if (over_view_ || button_down_) io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    else io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The pointer as the window's events place it: the backend's polled
    // position lags behind warped pointers (synthetic input, tablets).
    if (mouse_x_ >= 0) io.MousePos = ImVec2(mouse_x_, mouse_y_);
    ImGui::NewFrame();
    widgets_.clear();
    tooltip_.clear();

    host::panel::PanelHover hover;
    if (panel_ && px_ >= 0) hover = panel_->hover();
    if (over_view_ || button_down_) {
      SDL_Cursor* cursor = panning_ || space_held_ ? cursors_->move : cursors_->for_number(hover.cursor);
      if (cursor && cursor != SDL_GetCursor()) SDL_SetCursor(cursor);
    }

    draw_menu();
    draw_banner();
    draw_sidebar();
    draw_status(hover);
    draw_overlays(hover);
    // Nothing of ImGui's covers the panel's view but an open menu: then the
    // pointer is not the panel's.
    imgui_hovered_ = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    ImGui::Render();

    SDL_SetRenderDrawColor(renderer_, 24, 27, 32, 255);
    SDL_RenderClear(renderer_);
    if (panel_) {
      // The visible part of the panel picture, at one texel a window pixel.
      const Layout& l = panel_->layout();
      int sx = std::max(0, int(std::floor(pan_x_))), sy = std::max(0, int(std::floor(pan_y_)));
      int dx = int(view_.x) + (sx - int(std::floor(pan_x_))), dy = int(view_.y) + (sy - int(std::floor(pan_y_)));
      int w = std::min(l.width - sx, int(view_.x + view_.w) - dx);
      int h = std::min(l.height - sy, int(view_.y + view_.h) - dy);
      if (w > 0 && h > 0) {
        SDL_Rect src{sx, sy, w, h}, dst{dx, dy, w, h};
        upload_picture(src);
        if (texture_) SDL_RenderCopy(renderer_, texture_, &src, &dst);
      }
    }
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    if (!window_shot_.empty() && window_shot_wait_-- <= 0) {
      raster::Image shot(window_w_, window_h_);
      if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot.pixels.data(), window_w_ * 4) == 0) {
        for (uint32_t& p : shot.pixels) p |= 0xFF000000u;
        // Written beside and moved into place, so a reader never sees half a file.
        std::string error, part = window_shot_ + ".part";
        std::error_code ec;
        if (!raster::write_png(part, shot, error)) message(window_shot_ + ": " + error, true);
        else fs::rename(part, window_shot_, ec);
      }
      window_shot_.clear();
    }
    SDL_RenderPresent(renderer_);
    update_title(hover);
  }

  void update_title(const host::panel::PanelHover& hover) {
    if (!panel_) return;
    char zoom[16];
    std::snprintf(zoom, sizeof zoom, "%gx", std::round(zoom_ * 100) / 100);
    std::string title = "gaugehost - " + panel_->layout().name + " - " + zoom;
    if (panels_.size() > 1)
      title += " (window " + std::to_string(current_ + 1) + " of " + std::to_string(panels_.size()) + ", Tab: next)";
    if (night_) title += " - night";
    const auto& failures = panel_->host().failures();
    if (!failures.empty()) {
      title += " - failures";
      for (uint32_t key : failures) title += " " + std::to_string(key);
    }
    if (recorder_.active()) title += " - recording";
    if (!hover.help_text.empty()) title += " - " + hover.help_text;
    if (title != title_) {
      SDL_SetWindowTitle(window_, title.c_str());
      title_ = title;
    }
  }

  void draw_menu() {
    if (!ImGui::BeginMainMenuBar()) return;
    if (ImGui::BeginMenu("File")) {
      if (ImGui::MenuItem("Open panel...")) select_tab_ = "Gauges";
      if (ImGui::MenuItem("Build the panel again", "F5")) reload_panel();
      ImGui::Separator();
      if (ImGui::MenuItem("Screenshot", "S")) screenshot("");
      if (ImGui::MenuItem("Contact sheet", "C")) write_contact_sheet("");
      if (ImGui::MenuItem(recorder_.active() ? "Stop recording" : "Record a session", "R")) toggle_record();
      ImGui::Separator();
      if (ImGui::MenuItem("Quit", "Esc")) running_ = false;
      ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("View")) {
      if (ImGui::MenuItem("Fit", "0")) fit();
      if (ImGui::MenuItem("1:1", "1")) set_zoom(1.0, view_.x + view_.w / 2, view_.y + view_.h / 2);
      if (ImGui::MenuItem("Zoom in", "+")) zoom_key(1);
      if (ImGui::MenuItem("Zoom out", "-")) zoom_key(-1);
      ImGui::Separator();
      bool night = night_;
      if (ImGui::MenuItem("Night lighting", "N", &night)) set_night(night);
      ImGui::MenuItem("Mouse areas", "A", &show_areas_);
      ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Frames")) {
      ImGui::MenuItem("Pause", "P", &paused_);
      if (ImGui::MenuItem("Single frame", ".")) step_ = true;
      ImGui::Separator();
      for (double rate : {6.0, 9.0, 18.0, 36.0, 72.0})
        if (ImGui::MenuItem((format("%g", rate) + " a second").c_str(), nullptr, fps_ == rate)) fps_ = rate;
      ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Failures")) {
      if (failure_catalog_.empty()) ImGui::TextDisabled("The gauges list no failure keys");
      for (const auto& [key, paths] : failure_catalog_) {
        bool on = panel_ && panel_->host().failures().count(key);
        if (ImGui::MenuItem(("Failure " + std::to_string(key)).c_str(), nullptr, &on)) set_failure(key, on);
        if (ImGui::IsItemHovered()) {
          ImGui::BeginTooltip();
          for (const auto& p : paths) ImGui::TextUnformatted(p.c_str());
          ImGui::EndTooltip();
        }
      }
      ImGui::EndMenu();
    }
    ImGui::EndMainMenuBar();
  }

  void draw_banner() {
    if (banner_.empty()) return;
    // As tall as the message wrapped beside its buttons needs.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float wrap = std::max(100.f, float(window_w_) - 200 - style.WindowPadding.x);
    const float text_h = ImGui::CalcTextSize(banner_.c_str(), nullptr, false, wrap).y;
    banner_h_ = std::max(46, int(std::ceil(text_h + 2 * style.WindowPadding.y)));
    ImGui::SetNextWindowPos(ImVec2(0, float(kMenuHeight)));
    ImGui::SetNextWindowSize(ImVec2(float(window_w_), float(banner_h_)));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(120, 24, 24, 255));
    ImGui::Begin("##banner", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PushTextWrapPos(float(window_w_) - 200);
    ImGui::TextUnformatted(banner_.c_str());
    ImGui::PopTextWrapPos();
    ImGui::SameLine(float(window_w_) - 190);
    std::string dead = dead_.empty() ? std::string() : *dead_.begin();
    if (!dead.empty()) {
      if (ImGui::Button(("Reload " + dead).c_str())) {
        reload(dead);
        banner_.clear();
      }
      mark("banner-reload");
      ImGui::SameLine();
    }
    if (ImGui::Button("Dismiss")) banner_.clear();
    ImGui::End();
    ImGui::PopStyleColor();
  }

  void draw_status(const host::panel::PanelHover& hover) {
    ImGui::SetNextWindowPos(ImVec2(0, float(window_h_ - kStatusHeight)));
    ImGui::SetNextWindowSize(ImVec2(float(window_w_), float(kStatusHeight)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 3));
    ImGui::Begin("##status", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    std::string text = format("%.0f%%", zoom_ * 100) + "   " +
                       format("%.1f", double(fps_times_.size())) + " of " + format("%g", fps_) + " frames/s" +
                       (paused_ ? " (paused)" : "") + "   frame " + std::to_string(frame_count_);
    if (px_ >= 0 && panel_)
      text += "   panel " + std::to_string(design_x(px_)) + "," + std::to_string(design_y(py_));
    if (hover.gauge >= 0 && panel_) {
      const PlacedGauge& g = panel_->gauges()[hover.gauge];
      text += "   " + g.name + " " + std::to_string(hover.local_x) + "," + std::to_string(hover.local_y);
      if (!hover.help_text.empty()) text += "   " + hover.help_text;
    }
    if (recorder_.active()) text += "   REC " + std::to_string(recorder_.frames()) + " frames";
    ImGui::TextUnformatted(text.c_str());
    ImGui::End();
    ImGui::PopStyleVar();
  }

  // The deepest element drawn under a gauge point, from its latest plot.
  std::string element_at(const host::Gauge& gauge, int x, int y) const {
    std::string found = "root";
    for (const host::ElementState* s : gauge.states_in_order()) {
      if (!s->drawn) continue;
      const host::DrawCommand& c = s->command;
      int w = 0, h = 0;
      if (c.op == host::DrawCommand::Op::Text) w = c.w, h = c.h;
      else if ((c.op == host::DrawCommand::Op::Blit || c.op == host::DrawCommand::Op::Sprite) && c.image >= 0 &&
               size_t(c.image) < s->images.size()) {
        const host::ImageSlot& slot = s->images[c.op == host::DrawCommand::Op::Sprite && s->images.size() > 1 ? 1 : c.image];
        w = slot.width, h = slot.height;
      }
      if (w > 0 && h > 0 && x >= c.x && y >= c.y && x < c.x + w && y < c.y + h) found = s->path;
    }
    return found;
  }

  void draw_overlays(const host::panel::PanelHover& hover) {
    if (!panel_) return;
    ImDrawList* draw = ImGui::GetBackgroundDrawList();
    draw->PushClipRect(ImVec2(view_.x, view_.y), ImVec2(view_.x + view_.w, view_.y + view_.h));
    // Dead gauges: a marked box where they stood.
    for (const auto& g : designs_.at(current_).gauges) {
      if (!dead_.count(g.name)) continue;
      auto size = sizes_.count(g.name) ? sizes_[g.name] : std::make_pair(g.width ? g.width : 120, g.height ? g.height : 120);
      float x0 = window_x(g.x * zoom_), y0 = window_y(g.y * zoom_);
      float x1 = x0 + float(size.first * zoom_), y1 = y0 + float(size.second * zoom_);
      draw->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), IM_COL32(90, 20, 20, 220));
      draw->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), IM_COL32(255, 80, 80, 255), 0, 0, 2);
      draw->AddText(ImVec2(x0 + 6, y0 + 6), IM_COL32(255, 220, 220, 255), (g.name + ": dead, not run").c_str());
    }
    if (show_areas_) {
      for (size_t i = 0; i < panel_->gauges().size(); ++i) {
        const PlacedGauge& g = panel_->gauges()[i];
        host::MouseDispatcher& mouse = g.gauge->mouse();
        if (!mouse.registered()) continue;
        for (int a = 0; a < mouse.child_count(); ++a) {
          const MouseRect* r = mouse.child(a);
          auto box = mouse.shown_box(a);
          ImU32 colour = r->cursor == 1   ? IM_COL32(80, 230, 120, 255)
                         : r->cursor == 2 ? IM_COL32(250, 110, 90, 255)
                         : r->cursor == 5 ? IM_COL32(90, 180, 255, 255)
                                          : IM_COL32(230, 230, 120, 255);
          ImVec2 p0(window_x(g.x + box.left), window_y(g.y + box.top));
          ImVec2 p1(window_x(g.x + box.right), window_y(g.y + box.bottom));
          bool hot = int(i) == hover.gauge && mouse.hover().child == a;
          draw->AddRectFilled(p0, p1, (colour & 0x00FFFFFFu) | (hot ? 0x60000000u : 0x22000000u));
          draw->AddRect(p0, p1, colour, 0, 0, hot ? 2.5f : 1.2f);
          if (p1.x - p0.x > 34 && p1.y - p0.y > 14) {
            std::string label = (r->cursor == 1 ? "+" : r->cursor == 2 ? "-" : r->cursor == 5 ? "hand" : "") +
                                std::string(r->event_id ? " " + std::to_string(r->event_id) : "") +
                                (r->callback ? " cb" : "");
            draw->AddText(ImVec2(p0.x + 2, p0.y + 1), colour, label.c_str());
          }
        }
      }
    }
    draw->PopClipRect();

    // The hovered area's details after the pointer rests.
    if (hover.gauge >= 0 && over_view_ && !button_down_ && SDL_GetTicks() - last_motion_ >= Uint32(kTooltipDelayMs)) {
      const PlacedGauge& g = panel_->gauges()[hover.gauge];
      host::HoverInfo info = g.gauge->mouse().hover();
      if (info.child >= 0 || !hover.help_text.empty()) {
        std::vector<std::string> details{g.name + " " + element_at(*g.gauge, hover.local_x, hover.local_y)};
        if (const MouseRect* r = g.gauge->mouse().child(info.child)) {
          details.push_back("area " + std::to_string(info.child) + ": cursor " + std::to_string(int(r->cursor)) +
                            ", help " + hex(r->help_id) + ", flags " + hex(r->mouse_flags));
          if (r->event_id) details.push_back("fires " + std::to_string(r->event_id) + " " + event_name(r->event_id));
          if (r->callback) details.push_back("calls the gauge's mouse callback");
        }
        ImGui::BeginTooltip();
        if (!hover.help_text.empty()) ImGui::TextUnformatted(hover.help_text.c_str());
        for (const std::string& line : details) ImGui::TextDisabled("%s", line.c_str());
        ImGui::EndTooltip();
        tooltip_ = details;
        if (!hover.help_text.empty()) tooltip_.insert(tooltip_.begin(), hover.help_text);
      }
    }
  }

  bool tab(const char* name) {
    ImGuiTabItemFlags flags = select_tab_ == name ? ImGuiTabItemFlags_SetSelected : 0;
    bool open = ImGui::BeginTabItem(name, nullptr, flags);
    mark(std::string("tab-") + name);
    return open;
  }

  void draw_sidebar() {
    ImGui::SetNextWindowPos(ImVec2(float(window_w_ - sidebar_w_), view_.y));
    ImGui::SetNextWindowSize(ImVec2(float(sidebar_w_), view_.h));
    ImGui::Begin("##sidebar", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    draw_toolbar();
    if (ImGui::BeginTabBar("##tabs")) {
      const std::pair<const char*, void (Workbench::*)()> tabs[] = {
          {"Tokens", &Workbench::draw_tokens}, {"Events", &Workbench::draw_events},
          {"Failures", &Workbench::draw_failures}, {"Areas", &Workbench::draw_areas},
          {"Gauges", &Workbench::draw_gauges}};
      for (const auto& [name, draw] : tabs)
        if (tab(name)) {
          (this->*draw)();
          ImGui::EndTabItem();
        }
      ImGui::EndTabBar();
    }
    select_tab_.clear();
    ImGui::End();
  }

  void draw_toolbar() {
    if (ImGui::Button(paused_ ? "Run" : "Pause")) paused_ = !paused_;
    mark("pause");
    ImGui::SameLine();
    if (ImGui::Button("Step")) step_ = true;
    mark("step");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90);
    float rate = float(fps_);
    if (ImGui::SliderFloat("##rate", &rate, 1, 120, "%.0f /s", ImGuiSliderFlags_Logarithmic)) fps_ = std::round(rate);
    mark("rate");
    ImGui::SameLine();
    bool night = night_;
    if (ImGui::Checkbox("Night", &night)) set_night(night);
    mark("night");
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Button, recorder_.active() ? IM_COL32(180, 30, 30, 255) : ImGui::GetColorU32(ImGuiCol_Button));
    if (ImGui::Button(recorder_.active() ? "Stop" : "Rec")) toggle_record();
    ImGui::PopStyleColor();
    mark("record");
    if (ImGui::Button("Fit")) fit();
    mark("fit");
    ImGui::SameLine();
    if (ImGui::Button("1:1")) set_zoom(1.0, view_.x + view_.w / 2, view_.y + view_.h / 2);
    mark("one-to-one");
    ImGui::SameLine();
    if (ImGui::Button("-")) zoom_key(-1);
    mark("zoom-out");
    ImGui::SameLine();
    ImGui::Text("%3.0f%%", zoom_ * 100);
    ImGui::SameLine();
    if (ImGui::Button("+")) zoom_key(1);
    mark("zoom-in");
    ImGui::SameLine();
    ImGui::Checkbox("Areas", &show_areas_);
    mark("areas");
    ImGui::SameLine();
    if (ImGui::Button("Shot")) screenshot("");
    ImGui::SameLine();
    if (ImGui::Button("Sheet")) write_contact_sheet("");
    if (!last_error_.empty()) {
      ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 120, 110, 255));
      ImGui::PushTextWrapPos(0);
      ImGui::TextUnformatted(last_error_.c_str());
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
      if (ImGui::SmallButton("OK")) last_error_.clear();
    }
  }

  void draw_token(uint32_t token, const TokenUse& use, const std::string& id_suffix) {
    host::VariableStore& vars = panel_->host().variables();
    const host::TokenInfo* info = host::token_info(token);
    const std::string id = std::to_string(token) + id_suffix;
    const TokenHistory& h = history_[token];
    ImGui::PushID(id.c_str());
    ImVec2 top = ImGui::GetCursorScreenPos();
    bool changed = h.changed_at && SDL_GetTicks() - h.changed_at < kChangedMs;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    const bool pinned = pins_.count(token) > 0;
    ImGui::Text("%u", token);
    ImGui::SameLine(48);
    float right = ImGui::GetWindowContentRegionMax().x;
    const char* name = info ? info->name : "token";
    ImGui::TextUnformatted(name);
    bool hovered = ImGui::IsItemHovered();
    // The unit beside the name where it fits before the pin, else in the tooltip.
    if (info && *info->unit && ImGui::GetCursorPosX() + ImGui::CalcTextSize(name).x + ImGui::CalcTextSize(info->unit).x +
                                       60 < right - 60) {
      ImGui::SameLine();
      ImGui::TextDisabled("%s", info->unit);
      hovered |= ImGui::IsItemHovered();
    }
    if (hovered) {
      ImGui::BeginTooltip();
      if (info) {
        ImGui::Text("%s%s%s", info->name, *info->unit ? ", " : "", info->unit);
        if (*info->sim) ImGui::TextDisabled("sim model: %s", info->sim);
      }
      for (const auto& w : use.ways) ImGui::TextDisabled("read by %s", w.c_str());
      ImGui::EndTooltip();
    }
    ImGui::SameLine(right - 48);
    bool pin = pinned;
    if (ImGui::Checkbox("pin", &pin)) {
      if (pin) pins_[token] = vars.get(token);
      else pins_.erase(token);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Hold the value against the sim model: set again every frame");
    if (id_suffix.empty()) mark("token-" + std::to_string(token) + "-pin");

    double value = vars.get(token);
    if (host::VariableStore::is_flag_word(token)) {
      uint32_t flags = uint32_t(int64_t(value));
      ImGui::SetNextItemWidth(96);
      std::string text = hex(flags);
      if (ImGui::InputText("##hex", &text, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CharsHexadecimal |
                                              ImGuiInputTextFlags_AutoSelectAll))
        set_token(token, double(uint32_t(std::strtoul(text.c_str(), nullptr, 16))));
      if (id_suffix.empty()) mark("token-" + std::to_string(token) + "-field");
      for (const FlagBit& bit : tested_bits(token)) {
        ImGui::SameLine();
        bool on = (flags & bit.mask) != 0;
        if (ImGui::Checkbox(hex(bit.mask).c_str(), &on)) set_token(token, double(on ? flags | bit.mask : flags & ~bit.mask));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", bit.name);
        if (id_suffix.empty()) mark("token-" + std::to_string(token) + "-bit-" + hex(bit.mask));
      }
    } else {
      ImGui::SetNextItemWidth(110);
      double edit = value;
      if (ImGui::InputDouble("##value", &edit, 0, 0, "%.6g", ImGuiInputTextFlags_EnterReturnsTrue)) set_token(token, edit);
      if (id_suffix.empty()) mark("token-" + std::to_string(token) + "-field");
      SliderRange range = slider_range(token, value);
      double lo = range.min, hi = range.max;
      ImGui::SameLine();
      ImGui::SetNextItemWidth(-86);
      double slide = std::isfinite(value) ? std::clamp(value, lo, hi) : lo;
      if (ImGui::SliderScalar("##slider", ImGuiDataType_Double, &slide, &lo, &hi, "%.6g")) set_token(token, slide);
      if (id_suffix.empty()) mark("token-" + std::to_string(token) + "-slider");
    }
    // The recent history, newest on the right.
    ImGui::SameLine(right - 80);
    std::vector<float> samples(h.samples.begin(), h.samples.end());
    if (samples.empty()) samples.push_back(float(value));
    ImGui::PlotLines("##history", samples.data(), int(samples.size()), 0, nullptr, FLT_MAX, FLT_MAX, ImVec2(80, 21));
    if (ImGui::IsItemHovered() && !samples.empty()) {
      auto [lo_it, hi_it] = std::minmax_element(samples.begin(), samples.end());
      ImGui::SetTooltip("last %d frames: %.6g to %.6g", int(samples.size()), double(*lo_it), double(*hi_it));
    }
    ImVec2 bottom = ImGui::GetCursorScreenPos();
    draw->ChannelsSetCurrent(0);
    if (changed || pinned) {
      ImU32 colour = pinned ? IM_COL32(40, 70, 120, 160) : IM_COL32(130, 110, 20, 150);
      draw->AddRectFilled(ImVec2(top.x - 4, top.y - 2), ImVec2(top.x + ImGui::GetContentRegionAvail().x + 4, bottom.y - 1),
                          colour, 3);
    }
    draw->ChannelsMerge();
    ImGui::Separator();
    ImGui::PopID();
  }

  void draw_tokens() {
    if (!panel_) return;
    ImGui::SetNextItemWidth(-1);
    ImGui::InputTextWithHint("##search", "search tokens: number, name, gauge", &search_,
                             ImGuiInputTextFlags_AutoSelectAll);
    mark("search");
    ImGui::BeginChild("##tokens");
    const std::string needle = lower(search_);
    std::set<uint32_t> shown;
    for (const GaugeTokens& g : contract_.gauges()) {
      std::vector<const TokenUse*> uses;
      for (const TokenUse& u : g.tokens) {
        const host::TokenInfo* info = host::token_info(u.token);
        std::string hay = lower(std::to_string(u.token) + " " + (info ? info->name : "") + " " + g.gauge);
        if (needle.empty() || hay.find(needle) != std::string::npos) uses.push_back(&u);
      }
      if (uses.empty()) continue;
      ImGui::SetNextItemOpen(true, ImGuiCond_Once);
      if (!ImGui::CollapsingHeader((g.gauge + "  (" + std::to_string(uses.size()) + ")").c_str())) continue;
      for (const TokenUse* u : uses) {
        // A token read by several gauges: the first place carries the test marks.
        std::string suffix = shown.insert(u->token).second ? "" : "@" + g.gauge;
        draw_token(u->token, *u, suffix);
      }
    }
    ImGui::EndChild();
  }

  void draw_events() {
    if (ImGui::Button("Clear")) events_.clear();
    mark("events-clear");
    ImGui::SameLine();
    ImGui::Checkbox("Fold repeats", &fold_repeats_);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1);
    ImGui::InputTextWithHint("##filter", "filter: number, name, gauge", &event_filter_,
                             ImGuiInputTextFlags_AutoSelectAll);
    mark("events-filter");
    const std::string needle = lower(event_filter_);
    if (ImGui::BeginTable("##events", 4,
                          ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                              ImGuiTableFlags_SizingFixedFit)) {
      ImGui::TableSetupScrollFreeze(0, 1);
      ImGui::TableSetupColumn("time");
      ImGui::TableSetupColumn("event");
      ImGui::TableSetupColumn("value");
      ImGui::TableSetupColumn("from", ImGuiTableColumnFlags_WidthStretch);
      ImGui::TableHeadersRow();
      // Newest first.
      for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
        const LoggedEvent& e = *it;
        std::string name = event_name(e.id);
        if (!needle.empty() &&
            lower(std::to_string(e.id) + " " + name + " " + e.source).find(needle) == std::string::npos)
          continue;
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::Text("%.1f", e.seconds);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("frame %llu", static_cast<unsigned long long>(e.frame));
        ImGui::TableNextColumn();
        ImGui::Text("%u", e.id);
        // The constant's name without its kEvent prefix, its meaning on hover.
        std::string shown = name.rfind("kEvent", 0) == 0 ? name.substr(6) : name;
        ImGui::SameLine();
        ImGui::TextDisabled("%s", shown.c_str());
        if (!name.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s: %s", name.c_str(), event_meaning(e.id));
        ImGui::TableNextColumn();
        ImGui::Text("%u", e.value);
        ImGui::TableNextColumn();
        if (e.count > 1) {
          ImGui::Text("%s  x%d", e.source.c_str(), e.count);
          if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%d times, the latest in frame %llu", e.count, static_cast<unsigned long long>(e.frame));
        } else {
          ImGui::TextUnformatted(e.source.c_str());
        }
      }
      ImGui::EndTable();
    }
  }

  void draw_failures() {
    if (!panel_) return;
    bool night = night_;
    if (ImGui::Checkbox("Night lighting (all but bright elements dimmed)", &night)) set_night(night);
    ImGui::Separator();
    if (failure_catalog_.empty()) ImGui::TextDisabled("The loaded gauges list no failure keys.");
    for (const auto& [key, paths] : failure_catalog_) {
      bool on = panel_->host().failures().count(key) > 0;
      if (ImGui::Checkbox(("Failure " + std::to_string(key)).c_str(), &on)) set_failure(key, on);
      mark("failure-" + std::to_string(key));
      ImGui::Indent();
      ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
      for (const auto& p : paths) ImGui::TextWrapped("%s", p.c_str());
      ImGui::PopStyleColor();
      ImGui::Unindent();
    }
    // Keys set by hand or the command line that no gauge lists.
    for (uint32_t key : panel_->host().failures())
      if (!failure_catalog_.count(key)) {
        bool on = true;
        if (ImGui::Checkbox(("Failure " + std::to_string(key) + " (no gauge lists it)").c_str(), &on)) set_failure(key, on);
      }
  }

  void draw_areas() {
    if (!panel_) return;
    ImGui::Checkbox("Outline the mouse areas on the panel", &show_areas_);
    for (const PlacedGauge& g : panel_->gauges()) {
      host::MouseDispatcher& mouse = g.gauge->mouse();
      if (mouse.child_count() == 0) continue;
      ImGui::SetNextItemOpen(true, ImGuiCond_Once);
      if (!ImGui::CollapsingHeader((g.name + "##areas").c_str())) continue;
      for (int a = 0; a < mouse.child_count(); ++a) {
        const MouseRect* r = mouse.child(a);
        auto box = mouse.shown_box(a);
        ImGui::Text("%d  %d,%d %dx%d", a, design_x(g.x + box.left), design_y(g.y + box.top),
                    int(std::lround((box.right - box.left) / zoom_)), int(std::lround((box.bottom - box.top) / zoom_)));
        ImGui::SameLine(150);
        ImGui::TextDisabled("cursor %d  help %s", int(r->cursor), hex(r->help_id).c_str());
        ImGui::TextDisabled("    flags %s  %s%s", hex(r->mouse_flags).c_str(),
                            r->event_id ? ("event " + std::to_string(r->event_id) + " " + event_name(r->event_id)).c_str() : "",
                            r->callback ? "  callback" : "");
        std::string help = panel_->help_texts().describe(r->help_id);
        if (r->help_id && !help.empty()) ImGui::TextDisabled("    %s", help.c_str());
      }
    }
  }

  void draw_gauges() {
    ImGui::TextUnformatted("Open a panel file:");
    ImGui::SetNextItemWidth(-60);
    if (open_path_.empty()) open_path_ = panel_file_;
    bool go = ImGui::InputText("##open", &open_path_, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    mark("open-path");
    ImGui::SameLine();
    if (ImGui::Button("Open") || go) open_panel(open_path_);
    mark("open");
    // The panel files beside the current one.
    std::error_code ec;
    fs::path folder = fs::path(panel_file_).parent_path();
    if (folder.empty()) folder = ".";
    for (const auto& entry : fs::directory_iterator(folder, ec))
      if (entry.path().extension() == ".panel" || entry.path().filename() == "panel.cfg") {
        ImGui::SameLine(0, 0);
        ImGui::NewLine();
        if (ImGui::SmallButton(entry.path().filename().string().c_str())) open_panel(entry.path().string());
      }
    ImGui::Separator();
    if (panel_) {
      for (const PlacedGauge& g : panel_->gauges()) {
        ImGui::PushID(g.name.c_str());
        ImGui::Text("%s", g.name.c_str());
        ImGui::SameLine(130);
        ImGui::TextDisabled("%dx%d at %d,%d", int(std::lround(g.width / zoom_)), int(std::lround(g.height / zoom_)),
                            design_x(g.x), design_y(g.y));
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 60);
        if (ImGui::SmallButton("Reload")) reload(g.name);
        mark("reload-" + g.name);
        ImGui::TextDisabled("   %s%s", originals_[g.name].c_str(),
                            reloads_[g.name] ? ("  (reloaded " + std::to_string(reloads_[g.name]) + "x)").c_str() : "");
        for (const auto& p : g.gauge->problems()) ImGui::TextColored(ImVec4(1, 0.6f, 0.4f, 1), "   %s", p.c_str());
        ImGui::PopID();
      }
    }
    // A copy: a reload takes its gauge out of dead_.
    const std::set<std::string> dead = dead_;
    for (const auto& d : dead) {
      ImGui::PushID(d.c_str());
      ImGui::TextColored(ImVec4(1, 0.4f, 0.4f, 1), "%s: dead, not run", d.c_str());
      ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 60);
      if (ImGui::SmallButton("Reload")) reload(d);
      mark("reload-" + d);
      ImGui::PopID();
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Messages");
    ImGui::BeginChild("##messages");
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
      ImGui::PushTextWrapPos(0);
      if (it->error) ImGui::TextColored(ImVec4(1, 0.5f, 0.45f, 1), "%s", it->text.c_str());
      else ImGui::TextDisabled("%s", it->text.c_str());
      ImGui::PopTextWrapPos();
    }
    ImGui::EndChild();
  }

  struct Message {
    std::string text;
    bool error;
    Uint32 at;
  };

  ViewerOptions options_;
  std::vector<std::unique_ptr<Panel>> panels_;  // the windows (one, or a panel.cfg's)
  size_t current_ = 0;                           // the one shown
  Panel* panel_ = nullptr;                       // panels_[current_]
  std::vector<Layout> designs_;
  std::string panel_file_;
  std::optional<Carry> carry_;  // what a restarted viewer took over
  std::optional<Carry> held_;   // the values of panels being built, for the snapshot
  std::map<std::string, std::string> kept_copies_;  // gauge name -> the dead viewer's copy, until built
  bool started_ = false;        // the window is open and the frames run
  std::set<std::string> dead_;
  std::map<std::string, std::pair<int, int>> sizes_;
  std::map<std::string, std::string> loaded_;     // copy loaded -> gauge name
  std::map<std::string, std::string> originals_;  // gauge name -> its module file
  std::map<std::string, int> reloads_;
  std::map<std::string, std::string> current_copy_;  // gauge name -> the copy it runs from
  std::set<std::string> refused_;                    // gauges whose rebuilt file was refused
  std::map<std::string, WatchedFile> watched_;
  WatchedFile panel_watch_;
  PrivateCopies copies_;
  TokenContract contract_;
  std::map<uint32_t, TokenHistory> history_;
  std::map<uint32_t, double> pins_;
  std::map<uint32_t, std::vector<std::string>> failure_catalog_;
  std::deque<LoggedEvent> events_;
  std::deque<Message> messages_;
  std::string last_error_;
  std::string banner_;
  int banner_h_ = 46;
  Recorder recorder_;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_w_ = 0, texture_h_ = 0;
  SDL_Rect uploaded_{0, 0, 0, 0};
  std::vector<raster::Rect> damage_;  // changed since the last upload
  bool full_upload_ = true;
  bool picture_dirty_ = true;
  bool imgui_ = false;
  std::unique_ptr<Cursors> cursors_;
  int window_w_ = 0, window_h_ = 0, screen_w_ = 0, screen_h_ = 0, sidebar_w_ = kSidebarWidth;
  Rect view_;
  std::map<std::string, Rect> widgets_;

  bool running_ = true;
  bool paused_ = false, step_ = false;
  double fps_ = 18;
  std::deque<Uint32> fps_times_;
  uint64_t frame_count_ = 0;
  uint64_t buttons_seen_[2] = {};  // button presses and releases, for the dump
  std::vector<std::string> tooltip_;  // the hovered area's details as last drawn, for the dump
  bool night_ = false;
  bool show_areas_ = false;
  bool fold_repeats_ = true;
  double zoom_ = 1, pan_x_ = 0, pan_y_ = 0;
  bool panning_ = false, space_held_ = false;
  int pan_from_x_ = 0, pan_from_y_ = 0;
  double pan_start_x_ = 0, pan_start_y_ = 0;
  bool button_down_ = false, over_view_ = false, imgui_hovered_ = false;
  float mouse_x_ = -1, mouse_y_ = -1;
  int px_ = -1, py_ = -1;
  Uint32 last_motion_ = 0;
  std::string title_, search_, event_filter_, open_path_, select_tab_, window_shot_;
  int window_shot_wait_ = 0;
  std::vector<SDL_Event> held_keys_;  // keys for the next frame
  std::set<int> keys_down_;           // pressed in this frame's batch
  std::streamoff commands_read_ = 0;
};

}  // namespace

int run_viewer(const ViewerOptions& options) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if ((!display || !*display) && (!wayland || !*wayland) && (!driver || !*driver))
    return no_display("neither DISPLAY nor WAYLAND_DISPLAY is set");
  // Probe only the window systems named in the environment (SDL_VIDEODRIVER wins).
  if (!driver || !*driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && *wayland ? "wayland,x11" : "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return no_display(SDL_GetError());
  // When the display named cannot be reached SDL falls back to a driver that
  // shows nothing; only one asked for by name is taken then.
  const std::string chosen = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((chosen == "offscreen" || chosen == "dummy") && (!driver || !*driver)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    return no_display("cannot reach display " + std::string(display && *display ? display : "") +
                      (wayland && *wayland ? std::string(" or ") + wayland : std::string()));
  }
  int code = 0;
  {
    Workbench bench(options);
    code = bench.start();
    if (code == 0) code = bench.open();
    if (code == 0) bench.run();
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
  return code;
}

#endif

}  // namespace viewer
