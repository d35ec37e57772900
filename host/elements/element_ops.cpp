// The kind lookup and what the kinds share.
#include "host/elements/element_ops.h"

#include <algorithm>
#include <cstdio>

#include "host/variables.h"
#include "host/watch.h"

namespace host {

const ElementOps* element_ops(uint32_t kind) {
  switch (kind) {
    case kElementStatic: return &static_element_ops;
    case kElementNeedle: return &needle_element_ops;
    case kElementString: return &string_element_ops;
    case kElementSlider: return &slider_element_ops;
    case kElementIcon: return &icon_element_ops;
    case kElementSprite: return &sprite_element_ops;
    default: return nullptr;  // 5 is reserved and has no record
  }
}

double call_value_callback(const ElementState& state, ModuleVar& var, ValueCallback callback) {
  ModuleCall mark(state.module, "value callback of", state.path);
  return callback(&var);
}

int to_pixel(double v) {
  if (!std::isfinite(v)) return 0;
  // std::lround (halves away from zero) without the library call: within the
  // limit, truncation is exact and so is the fraction left.
  const double held = std::clamp(v, -kPixelLimit, kPixelLimit);
  int whole = static_cast<int>(held);
  const double fraction = held - whole;
  if (fraction >= 0.5) ++whole;
  else if (fraction <= -0.5) --whole;
  return whole;
}

std::string hex_text(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

}  // namespace host
