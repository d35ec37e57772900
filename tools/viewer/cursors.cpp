/*
 * Draws the plus and minus pointers pixel by pixel from distances to the centre, with no image
 * file.
 */
#ifdef GAUGESET_HAVE_SDL
#include "tools/viewer/cursors.h"

#include <cmath>

namespace viewer {

SDL_Cursor* make_step_cursor(bool up) {
  constexpr int size = 24;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
  // Cursors accepts null here: for_number then falls back to the arrow.
  if (!surface) return nullptr;
  auto* pixels = static_cast<uint32_t*>(surface->pixels);
  // SDL's pitch is in bytes and may include padding, so rows are stepped by pitch / 4 pixels, not
  // by size.
  const int pitch = surface->pitch / 4;
  const double c = size / 2.0, outer = 10.5, rim = 8.8;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Measured from pixel centres, which run from -11.5 to 11.5, so the shape is symmetric.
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

}  // namespace viewer

#endif
