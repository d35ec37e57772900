// Lookups and command-line values shared by the gaugehost subcommands.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/scenario/numbers.h"

// A module named by path, or by bare name ("hydpress") looked up in the modules
// folder beside the gaugehost executable.
std::string resolve_module(const std::string& name_or_path);
// The loader's refusal of a module named on the command line; for a bare name
// that is neither in the modules folder nor a file, it says where the name was
// looked up: "NAME: cannot open the file (no such file); no NAME.so or
// NAME.gau in the modules folder DIR either".
std::string module_refusal(const std::string& name_or_path, const std::string& refusal);

// The shipped panels folder: the source tree's when it is there, else one
// beside the executable.
std::string shipped_panels_dir();

// A folder the command writes into, given as `option` (e.g. "-o"): made when it
// is not there; a file in its place, or one it cannot be made, ends the command
// with exit 2 ("-o out.png: is a file, not a folder").
void prepare_output_folder(const std::string& path, const std::string& option);

// --gauges DIR, when given, must be a folder: a mistyped one would
// otherwise go unnoticed, or be named as the folder a module is not in.
void check_gauges_folder(const std::string& dir);

// A file the command writes, or one it reads, and what it is to the command.
struct CommandFile {
  std::string role;  // "-o", "the module"
  std::string path;
};
// A file to be written that is one read ends the command with exit 2 before
// anything is written, naming both roles ("-o hyd.so is the module too: the
// command would write over it"). Compared as files (host::same_file).
void refuse_writing_over(const std::vector<CommandFile>& writes, const std::vector<CommandFile>& reads);

// Whether `path` is this process's standard output (/dev/stdout, or the
// file or pipe the output goes to by another name; a device such as /dev/null
// is not counted): what the command writes there must not be followed by what
// it prints.
bool is_standard_output(const std::string& path);

// Option values, read by the number rules scenarios and panel files share
// (decimal or 0x hex, no leading zero; values also nan, inf and -inf). On bad
// input each ends the command with exit 2 and one message naming the option.

// Every --set TOKEN=VALUE: "150=4096", "55=0x88", "81=-12.5", "150=nan".
std::vector<scenario::Setting> parse_set_options(const std::vector<std::string>& sets);
// Every --fail KEY, 0 to 0xFFFFFFFF.
std::vector<uint32_t> parse_failure_options(const std::vector<std::string>& keys);
// --frames N, 1 to 100000.
int parse_frames_option(const std::string& text);
// --size W or WxH, each 1 to 8192; height 0 when only W is given.
scenario::Size parse_size_option(const std::string& text);
// --background RRGGBB, six hex digits.
uint32_t parse_background_option(const std::string& text);

// Warns on standard error about each --set token that no gauge of `host` read
// and each --fail key that no gauge lists (host/contract.h).
void warn_unused_inputs(host::Host& host, const std::vector<std::string>& sets,
                        const std::vector<std::string>& failures);

namespace host::panel {
class Panel;
}
// The same for a panel: the layout file's token values (by file and line),
// then --set and --fail; a panel.cfg's windows are taken together.
void warn_unused_panel_inputs(const std::vector<host::panel::Panel*>& windows, const std::vector<std::string>& sets,
                              const std::vector<std::string>& failures);
