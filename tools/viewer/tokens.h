// The viewer's view of the variable contract: which tokens each placed gauge
// reads (element sources, standalone variables it initialises, tokens it looks
// up), with the sim model's name, unit and a useful range where known, and the
// names of the key events. Kept in this one file until the host offers the
// contract itself.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/panel/panel.h"

namespace viewer {

struct TokenInfo {
  uint32_t token = 0;
  const char* name = "";
  const char* unit = "";
  double min = 0, max = 0;  // a slider's range; min == max: none known
};

// The table of tokens the gauges and the sim model know; null for others.
const TokenInfo* known_token(uint32_t token);
// "starter 1 on" for 66300 (frame/key_events.h), "" for events not named there.
const char* event_name(uint32_t id);

// The bits of a flag word that the gauges test, with what they mean.
struct FlagBit {
  uint32_t mask;
  const char* name;
};
std::vector<FlagBit> tested_bits(uint32_t token);

// How a gauge reads one token: "needle root/0", "initialize_var", "lookup_var".
struct TokenUse {
  uint32_t token = 0;
  std::set<std::string> ways;
};

struct GaugeTokens {
  std::string gauge;            // the layout's module name
  std::vector<TokenUse> tokens; // by token number
};

class TokenContract {
 public:
  // The element sources of every placed gauge (after a panel is built, scaled
  // or a gauge swapped); turns the host's service log on to see the rest.
  void rebuild(host::panel::Panel& panel);
  // Takes the variable calls from the host's service log (and empties it):
  // the standalone variables and the tokens looked up, by the gauge running.
  void observe(host::panel::Panel& panel);
  const std::vector<GaugeTokens>& gauges() const { return gauges_; }
  std::set<uint32_t> all() const;

 private:
  void add(size_t gauge, uint32_t token, const std::string& way);
  std::vector<GaugeTokens> gauges_;
};

}  // namespace viewer
