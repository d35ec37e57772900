// Invariants checked after every step of a scenario that says
// `check invariants` (and so of every fuzz run, host/scenario/fuzz.h):
//
//   string   a string callback left its text NUL-terminated within the buffer
//            the host gave it and wrote no byte past it (the guard bytes,
//            host::ElementState::text_unterminated and text_overrun)
//   icon     an icon's value selects one of its frames: switch type 3 the value
//            itself, type 0 value * scale + offset, rounded, within 0 to
//            frames - 1 (the host would clamp it, hiding the fault)
//   lever    key events 65820 and 65821 carry a lever value of 0 to 16383
//   event    every key event fired is one of the module's own: one its mouse
//            areas name, or one it fires in its probe (own_key_events). On a
//            panel, one of any placed module's own.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "frame/records.h"
#include "host/host.h"

namespace host {
class Gauge;
}

namespace scenario {

struct Violation {
  std::string id;       // the invariant and the record or event it caught: "string root/0"
  std::string message;  // "root/0: the string callback wrote 1 byte past its 4-byte buffer"
};

// The module's own key events: those its mouse areas name, and every event it
// fires in a probe of its own host: three frames and a press at the centre of
// each mouse area with a callback (each followed by a frame), first with the
// tokens at the host's defaults, then with every token it read set to 1.
// Throws host::LoadError.
std::set<uint32_t> own_key_events(const std::string& module_path);

// The elements' invariants of one placed gauge. `prefix` goes before every
// element path ("fuelqty:" on a panel); `paths` names each element.
std::optional<Violation> check_elements(host::Gauge& gauge, const std::string& prefix,
                                        const std::map<const ElementHeader*, std::string>& paths);

// The invariants of one fired key event.
std::optional<Violation> check_event(const host::KeyEvent& event, const std::set<uint32_t>& own);

}  // namespace scenario
