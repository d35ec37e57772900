// The view of the panel: the window's layout, zoom and pan.
#ifdef GAUGESET_HAVE_SDL
#include "tools/viewer/workbench.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace viewer {

namespace {

// Zoom steps for the wheel and the keys; "fit" may land between them.
constexpr std::array<double, 17> kZooms{0.05, 0.1, 0.15, 0.2, 0.25, 0.33, 0.5, 0.67, 0.75, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0};

}  // namespace

void Workbench::update_layout() {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  window_w_ = w;
  window_h_ = h;
  sidebar_w_ = std::min(kSidebarWidth, std::max(240, w / 2));
  float top = float(kMenuHeight) + (banner_.empty() ? 0.f : float(banner_h_));
  view_ = Rect{0, top, float(std::max(1, w - sidebar_w_)), float(std::max(1, h - int(top) - kStatusHeight))};
}

double Workbench::fit_zoom() const {
  if (!panel_) return 1.0;
  const Layout& l = panel_->design_layout();
  double z = std::min(view_.w / l.width, view_.h / l.height);
  return std::clamp(std::floor(z * 100) / 100, kMinZoom, kMaxZoom);
}

void Workbench::apply_zoom() {
  if (!panel_) return;
  panel_->set_scale(zoom_);
  after_build();
  picture_dirty_ = true;
}

// Zooms keeping the panel point under (wx, wy) where it is.
void Workbench::set_zoom(double zoom, float wx, float wy) {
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

void Workbench::zoom_step(int direction, float wx, float wy) {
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

// Panel (at the zoom) smaller than the view: at its top-left corner; larger: kept covering it.
void Workbench::clamp_pan() {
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

void Workbench::center() {
  if (!panel_) return;
  pan_x_ = (panel_->layout().width - view_.w) / 2;
  pan_y_ = (panel_->layout().height - view_.h) / 2;
  clamp_pan();
}

}  // namespace viewer

#endif
