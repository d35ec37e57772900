// The warnings of render, play and panel about a --set token that no loaded
// gauge reads, or a --fail key that no loaded gauge lists: a typo in a token
// number shows at once instead of passing silently.
#include <cstdio>
#include <iostream>

#include "host/contract.h"
#include "host/panel/panel.h"
#include "tools/options.h"

namespace {
void warn(const std::vector<host::Host*>& hosts, std::vector<host::GivenInput> tokens,
          const std::vector<std::string>& sets, const std::vector<std::string>& failures) {
  std::vector<host::GivenInput> keys;
  std::vector<scenario::Setting> parsed = parse_set_options(sets);
  for (size_t i = 0; i < parsed.size(); ++i) tokens.push_back({parsed[i].token, "--set " + sets[i]});
  std::vector<uint32_t> parsed_keys = parse_failure_options(failures);
  for (size_t i = 0; i < parsed_keys.size(); ++i) keys.push_back({parsed_keys[i], "--fail " + failures[i]});
  for (const std::string& w : host::unused_input_warnings(hosts, tokens, keys))
    std::cerr << "gaugehost: warning: " << w << "\n";
}
}  // namespace

void warn_unused_inputs(host::Host& host, const std::vector<std::string>& sets,
                        const std::vector<std::string>& failures) {
  warn({&host}, {}, sets, failures);
}

void warn_unused_panel_inputs(const std::vector<host::panel::Panel*>& windows, const std::vector<std::string>& sets,
                              const std::vector<std::string>& failures) {
  if (windows.empty()) return;
  // A panel.cfg's [gaugehost] values are every window's: named once, from the first.
  std::vector<host::GivenInput> tokens;
  const host::panel::Layout& layout = windows.front()->layout();
  for (const host::panel::TokenSetting& t : layout.tokens) {
    if (t.line <= 0) continue;  // --set values, named below as given
    char value[32];
    std::snprintf(value, sizeof value, "%.10g", t.value);
    tokens.push_back({t.token, layout.where(t.line) + "set " + std::to_string(t.token) + "=" + value});
  }
  std::vector<host::Host*> hosts;
  for (host::panel::Panel* window : windows) hosts.push_back(&window->host());
  warn(hosts, tokens, sets, failures);
}
