// A module's variable contract: every token it reads (the sources its element
// records name, the standalone variables it initialises, the tokens it looks
// up) and every key event it fires, from a short run over the host's default
// token values. For `gaugehost info --tokens` and the warnings of render, play
// and panel about a token set that no gauge reads.
//
//   host::Contract c = host::probe_contract("build/native/modules/rmivor.so");
//   for (const host::TokenUse& t : c.tokens) ...   // 81, 59, 25, 46, 55
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace host {

class Gauge;

struct TokenUse {
  uint32_t token;
  std::vector<std::string> read_by;  // "root/0 rotation", "initialize_var", "lookup_var"
};

struct FiredEvent {
  uint32_t id;
  int count = 0;
  std::set<uint32_t> values;
};

struct Contract {
  std::string file, gauge;
  int frames = 0;
  // Element sources in tree order, then standalone variables in the order
  // initialize_var saw them, then tokens only looked up, in lookup order.
  std::vector<TokenUse> tokens;
  std::vector<FiredEvent> events;  // fired in the run, in first-fired order
  std::vector<uint32_t> area_events;  // the key events its mouse areas name
};

constexpr int kContractFrames = 3;

// Loads the module into a host of its own, places its gauge (install,
// initialize), runs `frames` cycles with no token set and the service log on,
// then unloads it. Throws LoadError for a file that is not a module.
Contract probe_contract(const std::string& path, int frames = kContractFrames);

nlohmann::json contract_json(const Contract& contract);
// Readable text, one token or event a line, with what the host knows of it
// (host/token_names.h).
std::string contract_text(const Contract& contract);

// The failure keys the failure lists of a placed gauge's elements hold.
std::set<uint32_t> failure_keys(Gauge& gauge);

class Host;
// A token value or failure key given to the host, and where it was given, for
// the messages: "--set 1500=1", "panels/my.panel:12: set 1500=1".
struct GivenInput {
  uint32_t number;
  std::string given;
};
// One warning for each token given that no gauge of `host` has read (bound or
// refreshed, VariableStore::tokens_read) and each failure key that no gauge's
// failure lists hold; a number given twice is warned about once, at its first
// mention. Call it after the gauges have run. The windows of one panel.cfg
// are hosts sharing one token store: their gauges are taken together.
std::vector<std::string> unused_input_warnings(const std::vector<Host*>& hosts,
                                               const std::vector<GivenInput>& tokens,
                                               const std::vector<GivenInput>& failures);

}  // namespace host
