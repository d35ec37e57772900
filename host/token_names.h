// What the host knows of the tokens the gauges read and of the key events they
// fire: a name, a unit and a range where the gauges or the sim model tell
// them, and what the sim model (host/sim_model.h) does with each. For
// `gaugehost info --tokens` and the viewer.
#pragma once
#include <cstdint>
#include <span>

namespace host {

struct TokenInfo {
  uint32_t token;
  const char* name;     // what the value stands for
  const char* unit;     // "" where the gauges give none
  bool has_range;
  double min, max;      // the range the gauges show, when has_range
  bool flag_word;       // a 32-bit flag word (host/variables.h), not a double
  const char* sim;      // what the sim model does with it; "" for nothing
};

struct KeyEventInfo {
  uint32_t id;
  const char* name;     // the constant's name in frame/key_events.h
  const char* meaning;
  const char* sim;      // what the sim model does on it
};

std::span<const TokenInfo> known_tokens();
const TokenInfo* token_info(uint32_t token);  // null for a token the table lacks

std::span<const KeyEventInfo> known_key_events();
const KeyEventInfo* key_event_info(uint32_t id);  // null for an event the table lacks

}  // namespace host
