// The viewer's view of the variable contract of the gauges it runs: which
// tokens each placed gauge reads (element sources, the standalone variables it
// initialises, the tokens it looks up), seen from the running gauges (the
// core's probe_contract runs a module in a host of its own, which a module the
// panel runs cannot join). Names, units and ranges come from the host's table
// (host/token_names.h); a slider range where the table gives none.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/panel/panel.h"

namespace viewer {

// A slider's range for a token: the host table's range, else one that fits
// what the gauges show, else one around `value`.
struct SliderRange {
  double min, max;
};
SliderRange slider_range(uint32_t token, double value);
// "kEventStarter1On" for 66300 (frame/key_events.h), "" for an event not named there.
const char* event_name(uint32_t id);
const char* event_meaning(uint32_t id);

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
  uint64_t code = 0;            // a fingerprint of the module file it runs
};

class TokenContract {
 public:
  // The element sources of every placed gauge (after a panel is built, scaled
  // or a gauge swapped); turns the host's service log on to see the rest.
  // The tokens a gauge was seen to initialise or look up stay listed only
  // while it runs the same module code: a swapped module's are its own.
  void rebuild(host::panel::Panel& panel);
  // Takes the variable calls from the host's service log (and empties it):
  // the standalone variables and the tokens looked up, by the gauge running.
  void observe(host::panel::Panel& panel);
  const std::vector<GaugeTokens>& gauges() const { return gauges_; }
  std::set<uint32_t> all() const;

 private:
  void add(size_t gauge, uint32_t token, const std::string& way);
  uint64_t fingerprint(const std::string& path);
  std::vector<GaugeTokens> gauges_;
  std::map<std::string, uint64_t> fingerprints_;  // module file -> its bytes' fingerprint
};

}  // namespace viewer
