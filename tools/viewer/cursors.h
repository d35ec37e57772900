// The pointer shapes the viewer shows over the panel, by the cursor numbers of
// the gauges' mouse areas.
#pragma once
#include <cstdint>
#include <initializer_list>

#include <SDL2/SDL.h>

namespace viewer {

// A 24 x 24 cursor: a white disc with a dark rim holding a plus (step up) or a
// minus (step down); the hot spot is the centre.
SDL_Cursor* make_step_cursor(bool up);

struct Cursors {
  SDL_Cursor* arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  SDL_Cursor* hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  SDL_Cursor* move = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEALL);
  SDL_Cursor* step_up = make_step_cursor(true);
  SDL_Cursor* step_down = make_step_cursor(false);
  ~Cursors() {
    for (SDL_Cursor* c : {arrow, hand, move, step_up, step_down})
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

}  // namespace viewer
