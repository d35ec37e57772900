// The SDL2 panel viewer (software renderer).
#include "tools/viewer/viewer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>

#include "host/raster/raster.h"

#ifdef GAUGESET_HAVE_SDL
#include <SDL2/SDL.h>
#endif

namespace viewer {

#ifndef GAUGESET_HAVE_SDL

int run_viewer(const std::vector<host::panel::Panel*>&, const ViewerOptions&) {
  std::cerr << "gaugehost: this gaugehost was built without SDL2, so it has no viewer; "
               "use --headless -o DIR to write the panel's pictures\n";
  return 2;
}

int run_viewer(host::panel::Panel& panel, const ViewerOptions& options) {
  return run_viewer(std::vector<host::panel::Panel*>{&panel}, options);
}

#else

namespace {

constexpr std::array<double, 6> kZooms{0.5, 0.75, 1.0, 1.5, 2.0, 3.0};
constexpr int kTooltipDelayMs = 300;

int no_display(const std::string& why) {
  std::cerr << "gaugehost: no display available (" << why
            << "); use --headless -o DIR to write the panel's pictures instead\n";
  return 2;
}

// A 24 x 24 cursor: a white disc with a dark rim holding a plus (step up) or a
// minus (step down); the hot spot is the centre.
SDL_Cursor* make_step_cursor(bool up) {
  constexpr int size = 24;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return nullptr;
  auto* pixels = static_cast<uint32_t*>(surface->pixels);
  const int pitch = surface->pitch / 4;
  const double c = size / 2.0, outer = 10.5, rim = 8.8;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double dx = x + 0.5 - c, dy = y + 0.5 - c, d = std::hypot(dx, dy);
      uint32_t p = 0;
      if (d <= outer) p = d > rim ? 0xFF202020u : 0xFFFFFFFFu;
      bool bar = std::abs(dy) < 1.6 && std::abs(dx) < 5.6;
      bool stem = up && std::abs(dx) < 1.6 && std::abs(dy) < 5.6;
      if (d <= rim && (bar || stem)) p = up ? 0xFF107020u : 0xFFA01818u;
      pixels[y * pitch + x] = p;
    }
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, size / 2, size / 2);
  SDL_FreeSurface(surface);
  return cursor;
}

struct Cursors {
  SDL_Cursor* arrow = nullptr;
  SDL_Cursor* hand = nullptr;
  SDL_Cursor* step_up = nullptr;
  SDL_Cursor* step_down = nullptr;
  Cursors() {
    arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    step_up = make_step_cursor(true);
    step_down = make_step_cursor(false);
  }
  ~Cursors() {
    for (SDL_Cursor* c : {arrow, hand, step_up, step_down})
      if (c) SDL_FreeCursor(c);
  }
  // Cursor numbers of the mouse areas: 1 step up, 2 step down, 5 hand.
  SDL_Cursor* for_number(int32_t number) const {
    SDL_Cursor* c = nullptr;
    if (number == 1) c = step_up;
    if (number == 2) c = step_down;
    if (number == 5) c = hand;
    return c ? c : arrow;
  }
};

// A tooltip with the help text below and right of the pointer, kept on the panel.
void draw_tooltip(raster::Image& image, int px, int py, const std::string& text) {
  const int h = 18;
  int w = std::min(image.width - 4, int(text.size()) * 7 + 14);
  if (w < 20 || image.height < h + 4) return;
  int x = std::clamp(px + 14, 2, image.width - w - 2);
  int y = py + 22;
  if (y + h > image.height - 2) y = py - h - 8;
  y = std::clamp(y, 2, image.height - h - 2);
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) {
      bool edge = j == y || j == y + h - 1 || i == x || i == x + w - 1;
      image.at(i, j) = edge ? 0xFF303030u : 0xFFFFFFE1u;
    }
  raster::TextStyle style;
  style.face = raster::FontFace::Arial;
  style.text_colour = 0x101010;
  style.draw_background = false;
  raster::draw_text(image, x + 5, y + 2, w - 10, h - 4, text, style);
}

std::string zoom_text(double zoom) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%gx", zoom);
  return buffer;
}

class Viewer {
 public:
  Viewer(const std::vector<host::panel::Panel*>& panels, const ViewerOptions& options)
      : panels_(panels), options_(options) {}
  ~Viewer() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
  }

  int open() {
    const auto& layout = panel().layout();
    window_ = SDL_CreateWindow(("gaugehost - " + layout.name).c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, layout.width, layout.height, 0);
    if (!window_) return no_display(std::string("cannot open a window: ") + SDL_GetError());
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return no_display(std::string("no renderer: ") + SDL_GetError());
    if (!make_texture()) return 1;
    cursors_ = std::make_unique<Cursors>();
    return 0;
  }

  void run() {
    const Uint32 period = Uint32(std::lround(1000.0 / std::max(1.0, options_.frames_per_second)));
    Uint32 next = SDL_GetTicks() + period;
    bool redraw = true;
    while (running_) {
      Uint32 now = SDL_GetTicks();
      int wait = int(next) - int(now);
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, std::max(wait, 1))) {
        handle(event, redraw);
        while (SDL_PollEvent(&event)) handle(event, redraw);
      }
      now = SDL_GetTicks();
      if (int(now - next) >= 0) {
        for (host::panel::Panel* p : panels_) p->frame();  // every window runs, shown or not
        next += period;
        if (int(now - next) > int(period)) next = now + period;  // fell behind: do not race to catch up
        redraw = true;
      }
      if (!tooltip_shown_ && !help_.empty() && SDL_GetTicks() - last_motion_ >= Uint32(kTooltipDelayMs))
        redraw = true;
      if (redraw && running_) {
        present();
        redraw = false;
      }
    }
  }

 private:
  void handle(const SDL_Event& e, bool& redraw) {
    switch (e.type) {
      case SDL_QUIT: running_ = false; break;
      case SDL_MOUSEMOTION:
        pointer(e.motion.x, e.motion.y);
        panel().move(px_, py_);
        last_motion_ = SDL_GetTicks();
        tooltip_shown_ = false;
        redraw = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT) break;
        pointer(e.button.x, e.button.y);
        panel().press(px_, py_);
        redraw = true;
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT) break;
        pointer(e.button.x, e.button.y);
        panel().release(px_, py_);
        redraw = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_LEAVE && !(SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK)) {
          px_ = py_ = -1;
          panel().move(-1, -1);
        }
        redraw = true;
        break;
      case SDL_KEYDOWN: key(e.key.keysym.sym); redraw = true; break;
      default: break;
    }
  }

  void pointer(int window_x, int window_y) {
    double zoom = kZooms[zoom_];
    px_ = int(std::floor(window_x / zoom));
    py_ = int(std::floor(window_y / zoom));
  }

  void key(SDL_Keycode k) {
    switch (k) {
      case SDLK_ESCAPE: running_ = false; break;
      case SDLK_n: panel().set_night(!panel().night()); break;
      case SDLK_F1: panel().toggle_failure(1); break;
      case SDLK_F2: panel().toggle_failure(11); break;
      case SDLK_F3: panel().toggle_failure(16); break;
      case SDLK_s: screenshot(); break;
      case SDLK_TAB: switch_window((SDL_GetModState() & KMOD_SHIFT) ? -1 : 1); break;
      case SDLK_PLUS: case SDLK_EQUALS: case SDLK_KP_PLUS: set_zoom(zoom_ + 1); break;
      case SDLK_MINUS: case SDLK_KP_MINUS: set_zoom(zoom_ - 1); break;
      default: break;
    }
  }

  host::panel::Panel& panel() { return *panels_[current_]; }

  bool make_texture() {
    if (texture_) SDL_DestroyTexture(texture_);
    const auto& layout = panel().layout();
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 layout.width, layout.height);
    if (!texture_) {
      std::cerr << "gaugehost: cannot make the panel texture: " << SDL_GetError() << "\n";
      return false;
    }
    double zoom = kZooms[zoom_];
    SDL_SetTextureScaleMode(texture_, zoom == std::floor(zoom) ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    return true;
  }

  // The next (or previous) window of a panel.cfg; the pointer leaves the one shown.
  void switch_window(int step) {
    if (panels_.size() < 2) return;
    if (px_ >= 0) panel().release(px_, py_);
    panel().move(-1, -1);
    current_ = size_t(int(current_) + step + int(panels_.size())) % panels_.size();
    const auto& layout = panel().layout();
    double zoom = kZooms[zoom_];
    SDL_SetWindowSize(window_, int(std::lround(layout.width * zoom)), int(std::lround(layout.height * zoom)));
    if (!make_texture()) running_ = false;
    px_ = py_ = -1;
  }

  void set_zoom(int index) {
    index = std::clamp(index, 0, int(kZooms.size()) - 1);
    if (index == zoom_) return;
    zoom_ = index;
    double zoom = kZooms[zoom_];
    const auto& layout = panel().layout();
    SDL_SetWindowSize(window_, int(std::lround(layout.width * zoom)), int(std::lround(layout.height * zoom)));
    // Whole zooms keep the pixels crisp; others are filtered.
    SDL_SetTextureScaleMode(texture_, zoom == std::floor(zoom) ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  }

  void screenshot() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(options_.screenshot_dir, ec);
    fs::path path;
    for (int n = 1; n < 10000; ++n) {
      path = fs::path(options_.screenshot_dir) / ("panel-screenshot-" + std::to_string(n) + ".png");
      if (!fs::exists(path, ec)) break;
    }
    std::string error;
    if (raster::write_png(path.string(), panel().compose(), error))
      std::cout << path.string() << std::endl;
    else
      std::cerr << "gaugehost: " << path.string() << ": " << error << "\n";
  }

  void present() {
    host::panel::PanelHover hover = panel().hover();
    help_ = hover.help_text;
    SDL_Cursor* cursor = cursors_->for_number(hover.cursor);
    if (cursor && cursor != SDL_GetCursor()) SDL_SetCursor(cursor);

    raster::Image image = panel().compose();
    bool rested = SDL_GetTicks() - last_motion_ >= Uint32(kTooltipDelayMs);
    tooltip_shown_ = rested;
    if (rested && !help_.empty() && px_ >= 0) draw_tooltip(image, px_, py_, help_);
    SDL_UpdateTexture(texture_, nullptr, image.pixels.data(), image.width * 4);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    update_title();
  }

  void update_title() {
    std::string title = "gaugehost - " + panel().layout().name;
    if (panels_.size() > 1)
      title += " (window " + std::to_string(current_ + 1) + " of " + std::to_string(panels_.size()) + ", Tab: next)";
    title += " - " + zoom_text(kZooms[zoom_]);
    if (panel().night()) title += " - night";
    const auto& failures = panel().host().failures();
    if (!failures.empty()) {
      title += " - failures";
      for (uint32_t key : failures) title += " " + std::to_string(key);
    }
    if (!help_.empty()) title += " - " + help_;
    if (title != title_) {
      SDL_SetWindowTitle(window_, title.c_str());
      title_ = title;
    }
  }

  std::vector<host::panel::Panel*> panels_;
  size_t current_ = 0;
  ViewerOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::unique_ptr<Cursors> cursors_;
  bool running_ = true;
  int zoom_ = 2;  // 1x
  int px_ = -1, py_ = -1;
  Uint32 last_motion_ = 0;
  bool tooltip_shown_ = false;
  std::string help_, title_;
};

}  // namespace

int run_viewer(host::panel::Panel& panel, const ViewerOptions& options) {
  return run_viewer(std::vector<host::panel::Panel*>{&panel}, options);
}

int run_viewer(const std::vector<host::panel::Panel*>& panels, const ViewerOptions& options) {
  if (panels.empty()) return 2;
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
    for (int i = 0; i < options.warm_up_frames; ++i)
      for (host::panel::Panel* panel : panels) panel->frame();
    Viewer viewer(panels, options);
    code = viewer.open();
    if (code == 0) viewer.run();
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
  return code;
}

#endif

}  // namespace viewer
