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

// The pans along one axis that keep a panel of `size` smaller than the view
// at its top-left corner, or a larger one covering it, widened to take in
// `from`.
struct PanRange {
  double lo, hi;
  double clamp(double pan) const { return std::clamp(pan, lo, hi); }
};
PanRange pan_range(double size, double view, double from) {
  const double hi = size <= view ? 0.0 : size - view;
  return {std::min(0.0, from), std::max(hi, from)};
}

// The pan along one axis after the panel or the view took another size
// (`size`, `view`; they were `was_size`, `was_view` at `pan`). A pan within
// the range stays within the new one; one past an edge (a zoom at the
// pointer left it there) stays where it is, the panel standing where it
// stood in the view, as long as the panel keeps as much of the view as it
// showed before (or the whole view, grown smaller than that): it moves only
// as far as it takes not to slip out of a smaller view.
double held_pan(double pan, double was_size, double was_view, double size, double view) {
  const double hi = size <= view ? 0.0 : size - view;
  const double was_hi = was_size <= was_view ? 0.0 : was_size - was_view;
  if (pan < 0) {
    const double shown = std::min({was_size, was_view + pan, view, size});
    return std::clamp(pan, std::min(0.0, shown - view), hi);
  }
  if (pan > was_hi) {
    const double shown = std::min({was_size - pan, view, size});
    return std::clamp(pan, 0.0, std::max(hi, size - shown));
  }
  return std::clamp(pan, 0.0, hi);
}

}  // namespace

void Workbench::update_layout() {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  window_w_ = w;
  window_h_ = h;
  sidebar_w_ = std::min(kSidebarWidth, std::max(240, w / 2));
  float top = float(kMenuHeight) + (banner_.empty() ? 0.f : float(banner_h_));
  const ViewShape was = view_shape();
  view_ = Rect{0, top, float(std::max(1, w - sidebar_w_)), float(std::max(1, h - int(top) - kStatusHeight))};
  // A view of another size (the window resized, a banner shown or gone)
  // holds the pan as the user left it.
  if (view_.w != was.view_w || view_.h != was.view_h) hold_view(was);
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

// Zooms keeping the panel point under (wx, wy) where it is in the window, as
// a user zooming in on a gauge at the panel's edge expects it to grow in
// place. `at_pointer`: over the panel, the panel may then stand past where a
// pan takes it (clamp_pan_from), since clamping it there moved the point
// under the pointer, and zooming back out did not come back to the view it
// started from; off the panel (no point under the pointer) it keeps to where
// a pan may take it, so a panel smaller than the view grows from where it
// stands rather than off the view. Zooming about the view's centre (1:1, a
// panel built again) clamps it as a pan does.
void Workbench::set_zoom(double zoom, float wx, float wy, bool at_pointer) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (zoom == zoom_ || !panel_) {
    zoom_ = zoom;
    return;
  }
  const double old = zoom_ > 0 ? zoom_ : zoom;
  const Layout& design = panel_->design_layout();
  const double px = (wx - view_.x + pan_x_) / old, py = (wy - view_.y + pan_y_) / old;
  const bool on_panel = px >= 0 && py >= 0 && px < design.width && py < design.height;
  const double from_x = pan_x_, from_y = pan_y_;
  zoom_ = zoom;
  apply_zoom();
  pan_x_ = px * zoom_ - (wx - view_.x);
  pan_y_ = py * zoom_ - (wy - view_.y);
  if (!at_pointer) clamp_pan();
  else if (!on_panel) clamp_pan_from(from_x, from_y);
}

void Workbench::zoom_step(int direction, float wx, float wy, bool at_pointer) {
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
  set_zoom(target, wx, wy, at_pointer);
}

// A panel (at the zoom) smaller than the view stands at its top-left
// corner; a larger one is kept covering it.
void Workbench::clamp_pan() {
  if (!panel_) return;
  const Layout& l = panel_->layout();
  pan_x_ = pan_range(l.width, view_.w, 0).clamp(pan_x_);
  pan_y_ = pan_range(l.height, view_.h, 0).clamp(pan_y_);
}

// As clamp_pan, but a pan past that range as far as (from_x, from_y) (where
// a zoom at the pointer left it) is kept: a drag brings the panel back from
// there but takes it no further out. (A resized window, a panel built
// again, a view taken over after a restart hold it with hold_view.)
void Workbench::clamp_pan_from(double from_x, double from_y) {
  if (!panel_) return;
  const Layout& l = panel_->layout();
  pan_x_ = pan_range(l.width, view_.w, from_x).clamp(pan_x_);
  pan_y_ = pan_range(l.height, view_.h, from_y).clamp(pan_y_);
}

Workbench::ViewShape Workbench::view_shape() const {
  if (!panel_) return {pan_x_, pan_y_, 0, 0, view_.w, view_.h};
  return {pan_x_, pan_y_, double(panel_->layout().width), double(panel_->layout().height), view_.w, view_.h};
}

// After a resized window or a panel built again: the pan `was` had, kept as
// held_pan keeps it.
void Workbench::hold_view(const ViewShape& was) {
  if (!panel_) return;
  const Layout& l = panel_->layout();
  if (was.panel_w <= 0 || was.panel_h <= 0) {
    clamp_pan();
    return;
  }
  pan_x_ = held_pan(was.pan_x, was.panel_w, was.view_w, l.width, view_.w);
  pan_y_ = held_pan(was.pan_y, was.panel_h, was.view_h, l.height, view_.h);
}

void Workbench::center() {
  if (!panel_) return;
  pan_x_ = (panel_->layout().width - view_.w) / 2;
  pan_y_ = (panel_->layout().height - view_.h) / 2;
  clamp_pan();
}

}  // namespace viewer

#endif
