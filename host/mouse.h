// Mouse dispatch over one gauge's registered mouse list.
//
// Areas are measured against the gauge's shown size: the boxes of the list, in
// root-bitmap pixels, are scaled by shown size / root size. Between register and
// unregister the dispatcher follows the pointer:
//  - hover: the child's cursor, and the child's help id, else the parent's;
//  - 0x20000000 (kMouseLeftSingle) triggers once per press inside the area;
//  - 0x800000 (kMouseLeftDrag) triggers on the press and on every move while the
//    button stays down, the drag staying with the area where it started;
//  - a trigger fires the area's event id with value 0, or calls its callback with
//    the pointer in shown pixels from the gauge's top-left corner and the flags.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame/records.h"

namespace host {

struct HoverInfo {
  bool over_gauge = false;
  int32_t cursor = -1;     // -1: none
  uint32_t help_id = 0;    // 0: none
  int child = -1;          // index of the child area under the pointer, -1 none
};

class MouseDispatcher {
 public:
  // Services, as the module calls them.
  void install(MouseRect* list, GaugeHeader* gauge, const int32_t* root_size);
  void register_list(MouseRect* list);
  void unregister_list(MouseRect* list);
  bool registered() const { return registered_; }
  MouseRect* list() const { return list_; }

  // The gauge's shown size and the root bitmap's design size.
  void set_geometry(int shown_width, int shown_height, int root_width, int root_height);

  // Pointer input in shown pixels from the gauge's top-left corner.
  void move(int x, int y);
  void press(int x, int y);
  void release(int x, int y);
  HoverInfo hover() const;
  // Takes over a press under way on another placement of this list (the gauge
  // placed again at another size, or its module swapped): the button is down
  // and the drag stays with `drag_child` (-1: none, or a child that is no drag
  // area here), without a trigger; the next move drags on.
  void hold(int drag_child);
  int drag_child() const { return drag_child_; }

  // How a trigger reaches the host: fire a key event.
  std::function<void(uint32_t event_id, uint32_t value)> fire_event;
  // Runs a call into module code (a mouse callback) on the gauge's behalf, so
  // the services it calls reach the gauge's host.
  std::function<void(int area, const std::function<void()>& call)> call_module;

  // The installed list as walked at install: the child areas in list order.
  int child_count() const { return static_cast<int>(children_.size()); }
  const MouseRect* child(int index) const;
  // The list's parent record, whose cursor and help id stand over the whole
  // gauge where no child is; null without one.
  const MouseRect* parent() const { return list_ && parent_ >= 0 ? &list_[parent_] : nullptr; }
  // A child's box at the shown size: columns [left, right), rows [top, bottom).
  struct ShownBox {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  ShownBox shown_box(int child) const;
  // The same box were the gauge shown `width` x `height` (at 1x, for a viewer zoomed).
  ShownBox shown_box(int child, int width, int height) const;
  // The child whose trigger is running (its event or callback), -1 none.
  int triggering_area() const { return triggering_; }
  int pointer_x() const { return pointer_x_; }
  int pointer_y() const { return pointer_y_; }
  bool button_down() const { return button_down_; }

  static constexpr int kMaxRecords = 256;  // a list longer than this is cut here

 private:
  int child_at(int x, int y) const;
  void trigger(int child, int x, int y, uint32_t flags);
  int shown_w() const;
  int shown_h() const;

  MouseRect* list_ = nullptr;
  GaugeHeader* gauge_ = nullptr;
  bool registered_ = false;
  int root_width_ = 0, root_height_ = 0;
  int shown_width_ = 0, shown_height_ = 0;
  int pointer_x_ = -1, pointer_y_ = -1;
  bool button_down_ = false;
  int drag_child_ = -1;
  int triggering_ = -1;
  int parent_ = -1;                 // record index of the parent, -1 none
  std::vector<int> children_;       // record indexes of the children
  int install_width_ = 0, install_height_ = 0;  // the size mouse_list_install was given
};

}  // namespace host
