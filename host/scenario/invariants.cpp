/*
 * Finds the first broken rule among a gauge's elements or in a fired key event and words it as a
 * Violation. The element check reads the state the gauge holds after its callbacks have run, so it
 * is called once a frame is done. The event check needs a set of permitted ids, which the probe
 * builds by running the module in a separate host. An empty optional means nothing is broken.
 */
#include "host/scenario/invariants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frame/key_events.h"
#include "host/gauge.h"
#include "host/module.h"

namespace scenario {

namespace {
constexpr int kProbeFrames = 3;
constexpr uint32_t kLeverMax = 16383;
constexpr uint32_t kMaxFrames = 64;  // as the icon kind loads them (host/elements/icon_element.cpp)

std::string number(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}
}  // namespace

// The host is local, so the clicks and token changes made here never reach the scenario's own
// host. Ids from both passes are collected once, at the end.
std::set<uint32_t> own_key_events(const std::string& module_path) {
  std::set<uint32_t> own;
  host::Host host;
  host::Gauge& gauge = host.place(host.load(module_path));
  host::MouseDispatcher& mouse = gauge.mouse();
  for (int i = 0; i < mouse.child_count(); ++i)
    if (mouse.child(i)->event_id) own.insert(mouse.child(i)->event_id);
  auto pass = [&] {
    for (int f = 0; f < kProbeFrames; ++f) gauge.cycle();
    for (int i = 0; i < mouse.child_count(); ++i) {
      if (!mouse.child(i)->callback) continue;
      host::MouseDispatcher::ShownBox b = mouse.shown_box(i);
      if (b.right <= b.left || b.bottom <= b.top) continue;
      // Right and bottom are exclusive, hence the -1: a box from 10 to 20 is pressed at 14, and
      // one from 5 to 6 at 5, still inside.
      int x = (b.left + b.right - 1) / 2, y = (b.top + b.bottom - 1) / 2;
      mouse.press(x, y);
      mouse.release(x, y);
      gauge.cycle();
    }
  };
  pass();
  // This is a copy, so the loop below does not walk the store's own set while changing the store.
  const std::set<uint32_t> read = host.variables().tokens_read();
  for (uint32_t token : read) host.variables().set(token, 1.0);
  pass();
  for (const host::KeyEvent& e : host.key_events()) own.insert(e.id);
  return own;
}

std::optional<Violation> check_elements(host::Gauge& gauge, const std::string& prefix,
                                        const std::map<const ElementHeader*, std::string>& paths) {
  for (const host::ElementState* s : gauge.states_in_order()) {
    auto it = paths.find(s->element);
    const std::string path = prefix + (it == paths.end() ? std::string("an element") : it->second);
    const std::string size = std::to_string(s->text_capacity) + "-byte buffer";
    if (s->element->kind == kElementString && (s->text_overrun || s->text_unterminated)) {
      std::string what = s->text_overrun
                             ? "wrote " + std::to_string(s->text_overrun) + (s->text_overrun == 1 ? " byte" : " bytes") +
                                   " past its " + size
                             : "left no NUL within its " + size;
      if (s->text_overrun && s->text_unterminated) what += " and no NUL within it";
      return Violation{"string " + path, path + ": the string callback " + what};
    }
    if (s->element->kind == kElementIcon) {
      const auto* icon = reinterpret_cast<const IconElement*>(s->element);
      // At least one frame is assumed, so a count of 0 becomes 1 and frames - 1 below cannot wrap.
      const uint32_t frames = std::clamp(icon->frame_count, 1u, kMaxFrames);
      const double f = icon->switch_type == 3 ? s->value : s->value * icon->scale + icon->icon_offset;
      // The bounds are those of rounding to a frame: with 4 frames, 3.4 passes as frame 3 and 3.5
      // fails. NaN would pass both comparisons, so it needs the isfinite test.
      if (!std::isfinite(f) || f <= -0.5 || f >= frames - 0.5)
        return Violation{"icon " + path, path + ": icon value " + number(s->value) + " selects frame " + number(f) +
                                             ", outside its " + std::to_string(frames) + " frames (0 to " +
                                             std::to_string(frames - 1) + ")"};
    }
  }
  return std::nullopt;
}

std::optional<Violation> check_event(const host::KeyEvent& e, const std::set<uint32_t>& own) {
  // The comparison is unsigned, so one test catches negative values too: -1 arrives as 4294967295.
  // Being first, it reports a bad lever value even when the event is not the module's own.
  if ((e.id == kEventThrottle1Set || e.id == kEventThrottle2Set) && e.value > kLeverMax)
    return Violation{"lever " + std::to_string(e.id),
                     "key event " + std::to_string(e.id) + " carries " + std::to_string(e.value) +
                         (int32_t(e.value) < 0 ? " (" + std::to_string(int32_t(e.value)) + " as signed)" : "") +
                         ", outside the lever's 0 to 16383"};
  if (!own.count(e.id)) {
    std::string list;
    for (uint32_t id : own) {
      if (!list.empty()) list += ' ';
      list += std::to_string(id);
    }
    return Violation{"event " + std::to_string(e.id), "key event " + std::to_string(e.id) + "=" +
                                                          std::to_string(e.value) + " is not one of the module's own (" +
                                                          (list.empty() ? std::string("it has none") : list) + ")"};
  }
  return std::nullopt;
}

}  // namespace scenario
