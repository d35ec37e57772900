// Scenarios: scripted runs of one gauge module or of a whole panel, read from a
// small line-based language (host/scenario/README.md describes it). A script is
// parsed whole before anything runs, so a malformed line is reported before any
// expectation.
//
//   scenario::Options options;
//   options.output_dir = "out";             // snapshots and the log
//   int code = scenario::run_file("panels/scenarios/yoke.scn", options);
//   // 0 passed, 1 an expectation failed, 2 bad input
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace scenario {

enum ExitCode : int { kPassed = 0, kExpectationFailed = 1, kBadInput = 2 };

enum class Op {
  Module,          // module NAME [size W[xH]]
  Panel,           // panel FILE | panel default
  Set,             // set TOKEN = VALUE
  Frames,          // frames N
  Hover,           // hover X Y
  Move,            // move X Y
  Press,           // press X Y
  Release,         // release X Y
  Click,           // click X Y
  Drag,            // drag X1 Y1 to X2 Y2 [steps N]
  Fail,            // fail KEY
  Repair,          // repair KEY
  Clear,           // clear
  ExpectEvents,    // expect events ID[=VALUE]...
  ExpectNoEvents,  // expect no events
  ExpectValue,     // expect value PATH [FIELD] = V [within E]
  ExpectText,      // expect text PATH = "..."
  ExpectHidden,    // expect hidden PATH
  ExpectShown,     // expect shown PATH
  ExpectCursor,    // expect cursor N
  ExpectHelp,      // expect help ID
  ExpectToken,     // expect token T = V [within E]
  ExpectPixel,     // expect pixel X Y = 0xRRGGBB [within E] | expect pixel X Y clear
  Snapshot,        // snapshot NAME
};

enum class Field { Default, Value, X, Y, Rotation };

struct EventPattern {
  uint32_t id = 0;
  std::optional<uint32_t> value;  // none: any value
};

struct Step {
  int line = 0;
  std::string source;  // the line as written, without its comment
  Op op = Op::Clear;
  std::string name;    // module, panel file, snapshot name, expected text
  int width = 0, height = 0;  // module size
  uint32_t number = 0;        // token, failure key, frame count, help id
  double value = 0, within = 0;  // the value set or expected; the cursor expected (-1 none)
  bool has_within = false;
  int x = 0, y = 0, x2 = 0, y2 = 0, steps = 0;
  std::string gauge;          // panel scenarios: the gauge an element path names
  std::vector<int> path;      // child indexes below the root
  std::string path_text;      // the path as written, gauge prefix included
  Field field = Field::Default;
  std::vector<EventPattern> events;
  bool clear_pixel = false;
  uint32_t rgb = 0;
};

struct Script {
  std::string file;
  std::vector<Step> steps;
};

// A malformed line: where, and what is wrong.
struct ParseError {
  std::string file;
  int line = 0;
  std::string message;
  std::string what() const;  // "FILE:LINE: MESSAGE", or "FILE: MESSAGE" without a line
};

// Parses a whole script; false with `error` filled on the first malformed line.
// A UTF-8 byte order mark at the start of the text is skipped.
bool parse(const std::string& file, const std::string& text, Script& script, ParseError& error);

struct Options {
  std::string output_dir;                // snapshots and STEM.log go here; empty: snapshots to ".", no log
  std::vector<std::string> module_dirs;  // where bare module names are looked up (a panel's too)
  // Where "panel default" finds default.panel; empty: "panels" beside the executable.
  std::string panels_dir;
  // Optional resolver for bare module names, tried before module_dirs.
  std::function<std::string(const std::string& name)> resolve_module;
  std::ostream* out = nullptr;           // progress and summary; null: std::cout
  std::ostream* err = nullptr;           // failures and bad input; null: std::cerr
  bool write_log = true;
};

// A scenario file is at most kMaxScenarioBytes and must be a regular file.
inline constexpr size_t kMaxScenarioBytes = 1 << 20;
int run_file(const std::string& path, const Options& options);
int run_text(const std::string& file, const std::string& text, const Options& options);

}  // namespace scenario
