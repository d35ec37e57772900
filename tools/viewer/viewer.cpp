// The SDL2 + Dear ImGui gauge workbench (SDL's software renderer): whether
// this viewer is one started again, and the entry that opens the window and
// runs the workbench (workbench.h) until it closes.
#include "tools/viewer/viewer.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/isolation.h"

#ifdef GAUGESET_HAVE_SDL
#include <SDL2/SDL.h>

#include "tools/viewer/workbench.h"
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

int no_display(const std::string& why) {
  std::cerr << "gaugehost: no display available (" << why
            << "); use --headless -o DIR to write the panel's pictures instead\n";
  return 2;
}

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
