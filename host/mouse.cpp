// Mouse dispatch over one gauge's registered mouse list.
//
// The list is walked once at install, bounded: the parent first, then children
// until the end record, stopping at the terminator or after kMaxRecords records.
// Box edges are scaled from root-bitmap pixels to shown pixels one edge at a
// time (rounded to the nearest), so two boxes that meet at design size still
// meet, without a shared pixel or a gap, at any shown size.
#include "host/mouse.h"

#include <cstdint>

namespace host {

namespace {

// floor(a * num / den + 1/2) for den > 0, in 64 bits.
int scale_edge(int value, int num, int den) {
  if (den <= 0) return value;
  int64_t n = int64_t(value) * num * 2 + den;
  int64_t d = int64_t(den) * 2;
  int64_t q = n / d;
  if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
  return static_cast<int>(q);
}

bool inside(const MouseDispatcher::ShownBox& box, int x, int y) {
  return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

}  // namespace

void MouseDispatcher::install(MouseRect* list, GaugeHeader* gauge, const int32_t* root_size) {
  list_ = list;
  gauge_ = gauge;
  registered_ = false;
  button_down_ = false;
  drag_child_ = -1;
  parent_ = -1;
  children_.clear();
  install_width_ = root_size ? root_size[0] : 0;
  install_height_ = root_size ? root_size[1] : 0;
  if (!list) return;

  bool ended = false;
  for (int i = 0; i < kMaxRecords && !ended; ++i) {
    switch (list[i].kind) {
      case kMouseTerminator:
        ended = true;
        break;
      case kMouseParent:
        if (parent_ < 0 && children_.empty()) parent_ = i;
        break;
      case kMouseChild:
        children_.push_back(i);
        break;
      case kMouseEnd:
        ended = true;  // only the terminator follows
        break;
      default:
        ended = true;  // not a list record: read no further
        break;
    }
  }
}

void MouseDispatcher::register_list(MouseRect* list) {
  if (list && list == list_) registered_ = true;
}

void MouseDispatcher::unregister_list(MouseRect* list) {
  if (!list || list != list_) return;
  registered_ = false;
  button_down_ = false;
  drag_child_ = -1;
}

void MouseDispatcher::set_geometry(int shown_width, int shown_height, int root_width,
                                   int root_height) {
  shown_width_ = shown_width;
  shown_height_ = shown_height;
  root_width_ = root_width;
  root_height_ = root_height;
}

const MouseRect* MouseDispatcher::child(int index) const {
  if (!list_ || index < 0 || index >= child_count()) return nullptr;
  return &list_[children_[index]];
}

// Without a geometry the size given at install is both the shown and the root size.
int MouseDispatcher::shown_w() const { return shown_width_ > 0 ? shown_width_ : install_width_; }
int MouseDispatcher::shown_h() const { return shown_height_ > 0 ? shown_height_ : install_height_; }

MouseDispatcher::ShownBox MouseDispatcher::shown_box(int index) const {
  return shown_box(index, shown_w(), shown_h());
}

MouseDispatcher::ShownBox MouseDispatcher::shown_box(int index, int width, int height) const {
  const MouseRect* rect = child(index);
  if (!rect || rect->box.width <= 0 || rect->box.height <= 0) return {};
  const MouseBox& b = rect->box;
  // Edges in 64 bits: a box reaching past INT32_MAX is cut, not wrapped.
  auto edge = [](int64_t v) {
    return static_cast<int>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
  };
  const int root_w = root_width_ > 0 ? root_width_ : shown_w(), root_h = root_height_ > 0 ? root_height_ : shown_h();
  auto x = [&](int v) { return scale_edge(v, width, root_w); };
  auto y = [&](int v) { return scale_edge(v, height, root_h); };
  return {x(b.x), y(b.y), x(edge(int64_t(b.x) + b.width)), y(edge(int64_t(b.y) + b.height))};
}

int MouseDispatcher::child_at(int x, int y) const {
  for (int i = 0; i < child_count(); ++i)
    if (inside(shown_box(i), x, y)) return i;
  return -1;
}

void MouseDispatcher::trigger(int index, int x, int y, uint32_t flags) {
  const MouseRect* rect = child(index);
  if (!rect) return;
  struct Triggering {
    int& slot;
    int saved;
    ~Triggering() { slot = saved; }
  } triggering{triggering_, triggering_};
  triggering_ = index;
  if (rect->event_id != 0 && fire_event) fire_event(rect->event_id, 0);
  if (rect->callback) {
    MousePoint point{x, y};
    if (call_module)
      call_module(index, [&] { rect->callback(&point, flags); });
    else
      rect->callback(&point, flags);
  }
}

void MouseDispatcher::move(int x, int y) {
  pointer_x_ = x;
  pointer_y_ = y;
  if (!registered_ || !button_down_ || drag_child_ < 0) return;
  trigger(drag_child_, x, y, kMouseLeftDrag);
}

void MouseDispatcher::press(int x, int y) {
  pointer_x_ = x;
  pointer_y_ = y;
  button_down_ = true;
  drag_child_ = -1;
  if (!registered_) return;
  int index = child_at(x, y);
  const MouseRect* rect = child(index);
  if (!rect) return;
  // One trigger per press, whichever of the two actions the area takes.
  if (rect->mouse_flags & kMouseLeftDrag) {
    drag_child_ = index;
    trigger(index, x, y, kMouseLeftDrag);
  } else if (rect->mouse_flags & kMouseLeftSingle) {
    trigger(index, x, y, kMouseLeftSingle);
  }
}

void MouseDispatcher::release(int x, int y) {
  pointer_x_ = x;
  pointer_y_ = y;
  button_down_ = false;
  drag_child_ = -1;
}

void MouseDispatcher::hold(int drag_child) {
  button_down_ = true;
  const MouseRect* rect = child(drag_child);
  drag_child_ = rect && (rect->mouse_flags & kMouseLeftDrag) ? drag_child : -1;
}

HoverInfo MouseDispatcher::hover() const {
  HoverInfo info;
  if (!registered_ || !list_) return info;
  int x = pointer_x_, y = pointer_y_;
  if (x < 0 || y < 0 || x >= shown_w() || y >= shown_h()) return info;
  info.over_gauge = true;
  if (parent_ >= 0) {
    info.cursor = list_[parent_].cursor;
    info.help_id = list_[parent_].help_id;
  }
  info.child = child_at(x, y);
  if (const MouseRect* rect = child(info.child)) {
    info.cursor = rect->cursor;
    if (rect->help_id != 0) info.help_id = rect->help_id;
  }
  return info;
}

}  // namespace host
