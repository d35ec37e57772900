// A frame of the window: the interface, the panel's picture in view and a
// window shot when one is asked for.
#ifdef GAUGESET_HAVE_SDL
#include "tools/viewer/workbench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "imgui.h"
#include "imgui_internal.h"
#include "imgui_impl_sdl.h"
#include "imgui_impl_sdlrenderer.h"
#include "tools/viewer/text.h"

namespace viewer {

namespace fs = std::filesystem;

void Workbench::mark(const std::string& name) {
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  widgets_[name] = Rect{a.x, a.y, b.x - a.x, b.y - a.y};
}

// The panel's picture, composed: what changed since the last upload is
// kept for it, whoever asked for the picture.
const raster::Image& Workbench::composed() {
  const raster::Image& image = panel_->compose();
  for (const raster::Rect& r : panel_->dirty_rects()) damage_.push_back(r);
  return image;
}

// The panel picture into the texture: only the part in view (a zoomed
// panel is much larger than the window), and of it only the rectangles the
// panel says changed, unless the view moved or the texture is new.
void Workbench::upload_picture(const SDL_Rect& visible) {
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

void Workbench::render() {
  update_layout();
  // The view may have moved under a pointer that did not (a zoom, a pan, a
  // resize, a new panel).
  if (mouse_x_ >= 0 && !panning_) place_pointer(false);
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
  if (close_menus_) ImGui::ClosePopupsExceptModals();
  close_menus_ = false;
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
      if (!raster::write_png(part, shot, error)) {
        replace_all(error, part, window_shot_);  // the file asked for, not the one beside it
        message(window_shot_ + ": " + error, true);
        fs::remove(part, ec);
      } else if (fs::rename(part, window_shot_, ec); ec) {
        message(window_shot_ + ": cannot write the picture: " + ec.message(), true);
        fs::remove(part, ec);
      }
    } else {
      message(window_shot_ + ": cannot read the window: " + SDL_GetError(), true);
    }
    window_shot_.clear();
  }
  SDL_RenderPresent(renderer_);
  update_title(hover);
}

void Workbench::update_title(const host::panel::PanelHover& hover) {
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

}  // namespace viewer

#endif
