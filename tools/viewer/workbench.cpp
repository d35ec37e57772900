// The workbench's life: built, the first panel, the window opened, the frame
// loop, and all of it closed again (SDL's software renderer).
#ifdef GAUGESET_HAVE_SDL
#include "tools/viewer/workbench.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <utility>

#include "host/gauge.h"
#include "imgui.h"
#include "imgui_impl_sdl.h"
#include "imgui_impl_sdlrenderer.h"
#include "tools/isolation.h"

namespace viewer {

namespace fs = std::filesystem;

namespace {

constexpr Uint32 kWatchPeriodMs = 400;

}  // namespace

Workbench::Workbench(const ViewerOptions& options) : options_(options) {
  fps_ = options.frames_per_second;
  panel_file_ = options.panel_file;
}

Workbench::~Workbench() {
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
int Workbench::start() {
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

int Workbench::open() {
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
  int x = usable.x + (usable.w - w) / 2, y = usable.y + (usable.h - h) / 2;
  // Started again: the window as the user left it (it came back at the
  // size it opened at, the view with it), within the screen.
  if (carry_ && carry_->window_w > 0) {
    w = std::clamp(carry_->window_w, std::min(480, usable.w), usable.w);
    h = std::clamp(carry_->window_h, std::min(360, usable.h), usable.h);
    x = std::clamp(carry_->window_x, usable.x, usable.x + usable.w - w);
    y = std::clamp(carry_->window_y, usable.y, usable.y + usable.h - h);
  }
  window_ = SDL_CreateWindow(("gaugehost - " + name).c_str(), x, y, w, h, SDL_WINDOW_RESIZABLE);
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
  // Beyond Latin-1, the letters and signs a panel's titles and file names
  // hold (Latin Extended, Greek, Cyrillic, dashes, quotes, currency, arrows,
  // mathematical signs): with the default range alone a "–" or "€" in a
  // window's title showed as "?".
  static const ImWchar kGlyphs[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F,
                                    0x20A0, 0x20CF, 0x2100, 0x21FF, 0x2200, 0x22FF, 0};
  for (const char* font : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"}) {
    std::error_code ec;
    if (fs::exists(font, ec) && io.Fonts->AddFontFromFileTTF(font, 15.0f, nullptr, kGlyphs)) break;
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
    // Past the panel's edge as the dead viewer left it, in a window of the same size.
    ViewShape was = view_shape();
    was.pan_x = carry_->pan_x, was.pan_y = carry_->pan_y;
    hold_view(was);
  } else {
    double fit = fit_zoom();
    zoom_ = std::min(1.0, fit);
    apply_zoom();
    center();
  }
  // Started again paused, no frame runs: the gauges are shown as they start
  // (they stood blank until a step).
  if (carry_ && carry_->started && paused_)
    for (auto& p : panels_)
      for (PlacedGauge& g : p->gauges()) g.gauge->draw();
  // Running: a crash in module code from here on starts the viewer again
  // with the values and the view it had.
  started_ = true;
  isolation::want_restart(true);
  keep_snapshot();
  return 0;
}

void Workbench::run() {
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
    // A window chosen in the menu, shown between frames as Tab shows it (the
    // frame drawn with the menu went on with the window it began with).
    if (window_step_) switch_window(std::exchange(window_step_, 0));
    follow_commands();
    now = SDL_GetTicks();
    if (int(now - next_watch) >= 0) {
      watch_files();
      next_watch = now + kWatchPeriodMs;
    }
    if (paused_) {
      next = now + period;
      fps_times_.clear();  // the rate is measured afresh on resuming, over the frames after the pause
    }
    if (const bool due = !paused_ && int(now - next) >= 0; due || step_) {
      sim_frame(due);
      step_ = false;
      next += period;
      if (int(now - next) > int(period)) next = now + period;  // fell behind: do not race to catch up
    }
    if (running_) render();
  }
  isolation::want_restart(false);
}

}  // namespace viewer

#endif
