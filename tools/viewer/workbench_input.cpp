// Input: the pointer and the keys, to the panel or to the workbench.
#ifdef GAUGESET_HAVE_SDL
#include "tools/viewer/workbench.h"

#include "imgui.h"
#include "imgui_impl_sdl.h"

namespace viewer {

void Workbench::pointer_to_panel(const char* what, float wx, float wy) {
  if (!panel_) return;
  int px = panel_x(wx), py = panel_y(wy);
  px_ = px;
  py_ = py;
  const std::string w = what;
  const bool recorded = recorder_.active() && (w == "press" || w == "release" || button_down_);
  // Should a callback fail, the next viewer starts from the state as it is
  // now (paused, no frame has kept it since), and the recording it ends
  // holds this action.
  if (recorded) recording_doing_ = w + " " + std::to_string(design_x(px)) + " " + std::to_string(design_y(py));
  keep_snapshot();
  if (w == "press") panel_->press(px, py);
  else if (w == "release") panel_->release(px, py);
  else panel_->move(px, py);
  EventList fired = take_events();
  recording_doing_.clear();
  if (recorded) recorder_.pointer(what, design_x(px), design_y(py), fired);
}

// The pointer, at (mouse_x_, mouse_y_) in the window, to the panel: a move
// there while it is over the view or the button is held, else it leaves the
// panel. `moved`: it moved; else only a view that moved under it places it
// again, so the hover, the cursor and the status line name what is under it
// and a held lever follows it.
void Workbench::place_pointer(bool moved) {
  if (!panel_) return;
  over_view_ = view_.contains(mouse_x_, mouse_y_) && !imgui_hovered_;
  if (button_down_ || over_view_) {
    if (moved || panel_x(mouse_x_) != px_ || panel_y(mouse_y_) != py_) pointer_to_panel("move", mouse_x_, mouse_y_);
  } else if (px_ != -1) {
    px_ = py_ = -1;
    panel_->move(-1, -1);
  }
}

// ImGui 1.86 reads keys as held or not once a frame: a key pressed and let
// go before the next frame would be lost (a quick ctrl+A, Enter). The
// release, and every key after it, waits for the next frame.
void Workbench::take(const SDL_Event& e) {
  const bool keyboard = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT;
  if (keyboard && (!held_keys_.empty() || (e.type == SDL_KEYUP && keys_down_.count(e.key.keysym.scancode)))) {
    held_keys_.push_back(e);
    return;
  }
  if (e.type == SDL_KEYDOWN) keys_down_.insert(e.key.keysym.scancode);
  handle(e);
}

void Workbench::handle(const SDL_Event& e) {
  ImGui_ImplSDL2_ProcessEvent(&e);
  ImGuiIO& io = ImGui::GetIO();
  switch (e.type) {
    case SDL_QUIT: running_ = false; break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
        update_layout();
        keep_snapshot();  // a viewer started again opens at this size, also while paused
      }
      if (e.window.event == SDL_WINDOWEVENT_MOVED) keep_snapshot();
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
        const double from_x = pan_x_, from_y = pan_y_;
        pan_x_ = pan_start_x_ - (e.motion.x - pan_from_x_);
        pan_y_ = pan_start_y_ - (e.motion.y - pan_from_y_);
        clamp_pan_from(from_x, from_y);
        break;
      }
      place_pointer(true);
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
      // Esc with a menu open closes the menu, as a click beside it does (it
      // ended the viewer, the session with it).
      if (e.key.keysym.sym == SDLK_ESCAPE &&
          ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
        close_menus_ = true;
        break;
      }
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

void Workbench::zoom_key(int direction) {
  bool at_pointer = view_.contains(mouse_x_, mouse_y_);
  zoom_step(direction, at_pointer ? mouse_x_ : view_.x + view_.w / 2, at_pointer ? mouse_y_ : view_.y + view_.h / 2,
            at_pointer);
}

void Workbench::key(SDL_Keycode k) {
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

void Workbench::toggle_failure(uint32_t key) {
  if (panel_) set_failure(key, !panel_->host().failures().count(key));
}

void Workbench::fit() {
  set_zoom(fit_zoom(), view_.x + view_.w / 2, view_.y + view_.h / 2);
  center();
}

// True when the panel was built again; one that does not build or read says
// why, and the panel runs on as it was.
bool Workbench::reload_panel() {
  try {
    if (!rebuild(read_windows(panel_file_), true)) return false;
    message("Built the panel again from " + panel_file_, false);
    return true;
  } catch (const PanelError& e) {
    message(e.what(), true);
    alert_is_panels_ = true;
    return false;
  }
}

}  // namespace viewer

#endif
