// Parsing shared by the gaugehost subcommands.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

// A module named by path, or by bare name ("hydpress") looked up in the modules
// folder beside the gaugehost executable.
std::string resolve_module(const std::string& name_or_path);

// The shipped panels folder: the source tree's when it is there, else one
// beside the executable.
std::string shipped_panels_dir();

// "150=4096", "55=0x88", "81=-12.5". False on anything else.
bool parse_assignment(const std::string& text, uint32_t& token, double& value, bool& is_integer);
// Parses every --set value, ending the command with exit 2 on a bad one.
struct Assignment {
  uint32_t token;
  double value;
};
std::vector<Assignment> parse_set_options(const std::vector<std::string>& sets);
// Applies a parsed assignment: integers given for flag-word tokens stay integers.
void apply_assignment(host::VariableStore& store, uint32_t token, double value);

// Warns on standard error about each --set token that no gauge of `host` read
// and each --fail key that no gauge lists (host/contract.h).
void warn_unused_inputs(host::Host& host, const std::vector<std::string>& sets,
                        const std::vector<uint32_t>& failures);

namespace host::panel {
class Panel;
}
// The same for a panel: the layout file's token values (by file and line),
// then --set and --fail.
void warn_unused_panel_inputs(host::panel::Panel& panel, const std::vector<std::string>& sets,
                              const std::vector<uint32_t>& failures);

// "200" or "200x150".
bool parse_size(const std::string& text, int& width, int& height);
// "RRGGBB" -> 0xRRGGBB.
std::optional<uint32_t> parse_colour(const std::string& text);
// Decimal or 0x hex, whole numbers only.
std::optional<uint32_t> parse_uint(const std::string& text);
