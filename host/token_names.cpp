// The token and key event table. Units and ranges are those the gauges read
// them in; the sim model column matches host/sim_model.cpp.
#include "host/token_names.h"

#include <algorithm>

#include "frame/key_events.h"
#include "host/sim_model.h"

namespace host {

namespace {

// Each row follows the field order of TokenInfo. Where has_range is false, the two zeros only fill
// min and max and are no range. The flag_word column has to agree with VariableStore::type_of,
// which names the same two tokens, 46 and 55. Units are per raw step: a fuel value of 1000 is
// 6601.5 lb, a stabilizer at 15000 stands three scale marks out, and a surface readout of 32604
// reads about 99.5.
constexpr TokenInfo kTokens[] = {
    {10, "panel lights", "on when not 0", false, 0, 0, false, ""},
    {25, "VOR 2 bearing", "1/182 degree", true, 0, 65535, false, ""},
    {31, "DME 1 distance", "the host's distance unit; negative: no distance", false, 0, 0, false, ""},
    {35, "DME 2 distance", "the host's distance unit; negative: no distance", false, 0, 0, false, ""},
    {39, "ADF bearing from the nose", "degrees", true, 0, 360, false, ""},
    {46, "VOR 2 flag word", "bits 0x8 and 0x80: signal not usable", false, 0, 0, true, ""},
    {55, "VOR 1 flag word", "bits 0x8 and 0x80: signal not usable", false, 0, 0, true, ""},
    {59, "VOR 1 bearing from the nose", "degrees", true, 0, 360, false, ""},
    {74, "altitude", "the unit of token 109", false, 0, 0, false, ""},
    {81, "heading", "degrees", true, 0, 360, false, ""},
    {109, "selected altitude", "the unit of token 74", false, 0, 0, false, ""},
    {128, "left throttle lever", "0 idle to 16383 full", true, 0, 16383, false,
     "set to the value of key event 65820"},
    {150, "hydraulic pressure", "16384 = 4 on the dial", true, 0, 16384, false, ""},
    {163, "right throttle lever", "0 idle to 16383 full", true, 0, 16383, false,
     "set to the value of key event 65821"},
    {303, "right main tank fuel", "6.6015 lb", false, 0, 0, false, ""},
    {304, "left main tank fuel", "6.6015 lb", false, 0, 0, false, ""},
    {305, "third tank fuel", "6.6015 lb", false, 0, 0, false, ""},
    {310, "stabilizer position", "5000 a scale mark", true, -15000, 15000, false, ""},
    {312, "aileron position", "3750 a scale mark", true, -15000, 15000, false, ""},
    {315, "rudder position", "5000 a scale mark", true, -15000, 15000, false, ""},
    {319, "surface readout value", "32768 reads 100", true, -32604, 32604, false, ""},
    {326, "left spoiler position", "", false, 0, 0, false, ""},
    {327, "right spoiler position", "", false, 0, 0, false, ""},
    {625, "engine 1 speed", "40 returns the start switch", false, 0, 0, false,
     "spun up by 66300 to 60, down to 0 without it"},
    {644, "engine 2 speed", "40 returns the start switch", false, 0, 0, false,
     "spun up by 66301 to 60, down to 0 without it"},
    {753, "panel power", "powered above 0", false, 0, 0, false, ""},
    {SimModel::kYokeShownToken, "yoke shown (the host's own)", "1 shown, 0 hidden", true, 0, 1, false,
     "toggled by key event 65908; 1 at start"},
};

// The second column repeats the constant's spelling as text, so renaming a constant means changing
// both. The numbers inside the texts are literals too: the yoke row says token 1000 while kTokens
// takes that token from SimModel::kYokeShownToken, and the kTokens texts name events by number, so
// a renumbering has to be carried over by hand.
constexpr KeyEventInfo kEvents[] = {
    {kEventStarterNoPower, "kEventStarterNoPower", "a start switch at GRD without power", ""},
    {kEventThrottle1Set, "kEventThrottle1Set", "left throttle lever, 0 (idle) to 16383 (full)", "sets token 128"},
    {kEventThrottle2Set, "kEventThrottle2Set", "right throttle lever, 0 (idle) to 16383 (full)",
     "sets token 163"},
    {kEventYokeToggle, "kEventYokeToggle", "the yoke toggle button", "toggles token 1000"},
    {kEventStarter1Off, "kEventStarter1Off", "start switch 1 at OFF, LOW IGN or FLT", "engine 1 runs down"},
    {kEventStarter2Off, "kEventStarter2Off", "start switch 2 at OFF, LOW IGN or FLT", "engine 2 runs down"},
    {kEventStarter1On, "kEventStarter1On", "start switch 1 at GRD with power", "engine 1 spins up"},
    {kEventStarter2On, "kEventStarter2On", "start switch 2 at GRD with power", "engine 2 spins up"},
};

}  // namespace

std::span<const TokenInfo> known_tokens() { return kTokens; }

// Scans from the top, so the rows need no sorting, but a token listed twice would only ever give
// its first row. The pointer leads into the constant table: it stays valid for the whole run and
// the caller must not free it.
const TokenInfo* token_info(uint32_t token) {
  auto it = std::find_if(std::begin(kTokens), std::end(kTokens), [&](const TokenInfo& t) { return t.token == token; });
  // For a plain array the iterator is itself a pointer, so a hit is returned as it is; a miss,
  // such as token 129, would otherwise return the address just past the last row.
  return it == std::end(kTokens) ? nullptr : it;
}

std::span<const KeyEventInfo> known_key_events() { return kEvents; }

// Searches by id in the same way as token_info(), with the same lifetime for the result.
const KeyEventInfo* key_event_info(uint32_t id) {
  auto it = std::find_if(std::begin(kEvents), std::end(kEvents), [&](const KeyEventInfo& e) { return e.id == id; });
  return it == std::end(kEvents) ? nullptr : it;
}

}  // namespace host
