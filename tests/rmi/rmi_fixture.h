// Shared by the indicator tests: a placed gauge, its elements found by walking
// the tree from the root, and small picture helpers.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"

namespace rmi_test {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

inline std::string module_path(const std::string& name) {
  return std::string(GAUGESET_MODULE_DIR) + "/" + name + ".so";
}

// Every element in drawing order (parent, then its children in array order).
inline void walk(ElementHeader* element, std::vector<ElementHeader*>& out) {
  if (!element) return;
  out.push_back(element);
  if (element->children)
    for (ElementHeader** child = element->children; *child; ++child) walk(*child, out);
}

// A placed gauge of one module, with its elements by role. The VOR trees are
// face, card, needle 1, needle 2, label, left flag, right flag (and in
// rmivordme the two readouts); the ADF tree is face, card, needle, label.
class PlacedGauge {
 public:
  explicit PlacedGauge(const std::string& module_name)
      : module(host.load(module_path(module_name))), gauge(host.place(module)) {
    walk(gauge.root(), elements);
  }

  ElementHeader* element(size_t index) const {
    if (index >= elements.size()) {
      ADD_FAILURE() << "no element " << index;
      return nullptr;
    }
    return elements[index];
  }
  ElementHeader* needle_1() const { return checked(2, kElementNeedle, 0x4000); }
  ElementHeader* needle_2() const { return checked(3, kElementNeedle, 0x4100); }
  ElementHeader* flag_left() const { return checked(5, kElementStatic, 0x5100); }
  ElementHeader* flag_right() const { return checked(6, kElementStatic, 0x5200); }
  ElementHeader* dme(int i) const { return checked(7 + i, kElementString, kNoBitmap); }
  ElementHeader* adf_needle() const { return checked(2, kElementNeedle, 0x4100); }

  host::ElementView view(const ElementHeader* element) const {
    for (const host::ElementView& v : gauge.element_values())
      if (v.element == element) return v;
    ADD_FAILURE() << "no view of the element";
    return {};
  }
  double value(const ElementHeader* element) const { return view(element).value; }
  static bool shows(const ElementHeader* flag) { return !(flag->image_flags & kImageHidden); }

  host::Host host;
  host::Module& module;
  host::Gauge& gauge;
  std::vector<ElementHeader*> elements;

 private:
  ElementHeader* checked(size_t index, uint32_t kind, uint32_t bitmap) const {
    ElementHeader* e = element(index);
    if (e && (e->kind != kind || e->bitmap != bitmap)) {
      ADD_FAILURE() << "element " << index << " is kind " << e->kind << " bitmap " << e->bitmap;
    }
    return e;
  }
};

// ---- pictures -------------------------------------------------------------
struct Colour {
  int a, r, g, b;
};
inline Colour colour_of(uint32_t argb) {
  return {int(argb >> 24), int((argb >> 16) & 255), int((argb >> 8) & 255), int(argb & 255)};
}

// True where `is` holds at some pixel within one pixel of each point at the
// given radii along the direction `from_up` (degrees clockwise from straight up).
inline bool found_along(const raster::Image& picture, double cx, double cy, double from_up,
                        std::initializer_list<double> radii, const std::function<bool(Colour)>& is) {
  const double a = from_up * M_PI / 180.0;
  for (double r : radii) {
    const int x = int(std::floor(cx + r * std::sin(a))), y = int(std::floor(cy - r * std::cos(a)));
    bool found = false;
    for (int dy = -1; dy <= 1 && !found; ++dy)
      for (int dx = -1; dx <= 1 && !found; ++dx) {
        const int px = x + dx, py = y + dy;
        if (px >= 0 && py >= 0 && px < picture.width && py < picture.height)
          found = is(colour_of(picture.at(px, py)));
      }
    if (!found) return false;
  }
  return true;
}

}  // namespace rmi_test
