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
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace host {
class Module;
}

namespace scenario {

// kModuleFailed: module code crashed, hung or ended the process (the
// supervisor, tools/isolation.h, reports it).
enum ExitCode : int { kPassed = 0, kExpectationFailed = 1, kBadInput = 2, kModuleFailed = 3 };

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
  ExpectPicture,   // expect picture NAME: the latest snapshot NAME against its reference
  CheckInvariants, // check invariants: after every later step (host/scenario/invariants.h)
  Night,           // night on | night off (number 1 or 0)
  Window,          // window N: the panel.cfg window the pointer and pictures act on
  Reload,          // reload GAUGE: the gauge's module file loaded again, its state fresh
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

// The log (`-o DIR`: DIR/<scenario>.log) holds each line run, "FILE:LINE: TEXT",
// then, indented below it, what that line changed: the key events it fired
// ("event ID=VALUE"), the tokens it changed ("token T = V"), every element whose
// state changed ("GAUGE:PATH KIND value=V text="..." flags=0x.. drawn"; values
// exact, shortest round trip), the sounds started, and the files written. The
// first line that names a gauge logs its whole tree.

// Parses a whole script; false with `error` filled on the first malformed line.
// A UTF-8 byte order mark at the start of the text is skipped.
bool parse(const std::string& file, const std::string& text, Script& script, ParseError& error);

// What a run did, for machine-readable reports (host/scenario/report.h).
struct ExpectationResult {
  int line = 0;
  std::string source;      // the line as written
  std::string expected;    // what the line asks for
  std::string got;         // what the run had; empty when the line was not reached
  enum class Status { Passed, Failed, NotRun } status = Status::NotRun;
};
struct FiredEventRecord {
  int line = 0;  // the line that fired it
  uint32_t id = 0, value = 0;
};
struct SnapshotRecord {
  int line = 0;
  std::string name, file;
};
struct Result {
  std::string file;
  int code = kPassed;
  int line = 0;             // the line that failed or was bad input (0: none, or the whole file)
  std::string message;      // what failed, as printed
  std::string invariant;    // a broken invariant's id (host/scenario/invariants.h), or empty
  long long frames = 0;
  std::vector<ExpectationResult> expectations;  // every expectation line, in order
  std::vector<FiredEventRecord> events;
  std::vector<SnapshotRecord> snapshots;
  std::vector<std::string> warnings;
  std::string summary;    // a passed run's "FILE: passed (N expectations, M frames)"
  std::string log_error;  // why the log could not be written whole; empty when it was, or there is none
};

struct Options {
  std::string output_dir;                // snapshots and STEM.log go here; empty: snapshots to ".", no log
  std::vector<std::string> module_dirs;  // where bare module names are looked up (a panel's too)
  // Where "panel default" finds default.panel; empty: "panels" beside the executable.
  std::string panels_dir;
  // Where a panel.cfg's modules (gaugeNN=MODULE!GAUGE) are found; empty: the
  // first of module_dirs, else the panel.cfg's own folder. A layout file's
  // bare module names are looked up here first too.
  std::string gauges_dir;
  // Optional resolver for bare module names, tried before module_dirs.
  std::function<std::string(const std::string& name)> resolve_module;
  std::ostream* out = nullptr;           // progress and summary; null: std::cout
  std::ostream* err = nullptr;           // failures and bad input; null: std::cerr
  bool write_log = true;
  // False: the run prints neither its summary line ("FILE: passed (...)") nor
  // that its log could not be written; both are left in the Result (summary,
  // log_error) for the caller to say after what it writes once the run is over
  // (gaugehost play's reports), so that nothing says "passed" before those fail.
  bool print_summary = true;
  // Filled with what the run did when set.
  Result* result = nullptr;
  // `expect picture` rewrites a reference that is missing or does not match
  // instead of failing (gaugehost play --update).
  bool update_references = false;
  // The key events the placed modules may fire, for `check invariants`; when
  // not given, the runner probes each module for them (own_key_events).
  std::optional<std::set<uint32_t>> own_key_events;
  // False: snapshot and expect pixel are logged, not done ("snapshot NAME (not
  // written)"), so a build without the renderer runs every scenario and its log
  // compares with the native build's. True without a renderer: a script holding
  // either is bad input.
  bool pictures = true;
  // The sounds started so far (host/sound/sound_setup.h); each new one is logged.
  std::function<unsigned()> sounds_started;
};

// Where a panel.cfg's modules are looked up under `options`: gauges_dir, else
// the first of module_dirs, else the panel.cfg's own folder.
std::string panel_cfg_gauges_dir(const Options& options, const std::string& panel_cfg);

// A bare module name in a folder: NAME.so, then NAME.gau; empty when the
// folder holds neither.
std::string module_in_folder(const std::string& folder, const std::string& name);
// A layout file's bare module name in the gauges folder (Options::gauges_dir);
// empty when the folder is not given or holds neither.
std::string module_in_gauges_dir(const Options& options, const std::string& name);

// `text` for a message or a log line: each control character but the tab,
// and DEL, as \xNN, the escape the log writes a gauge's text with; the rest
// (quotes, UTF-8) as it is. A quoted string of a scenario may hold any of
// them, which printed raw would act on the terminal.
std::string visible(std::string_view text);

// `text` as one word of a scenario line, as the parser reads it back: as it is,
// or quoted (quotes and backslashes escaped) when it is empty or holds a blank,
// a #, a quote or a control character.
std::string scenario_word(const std::string& text);

// For a gauge of `module` shown `width` wide, the height following its root
// bitmap's aspect, as placing it would give it, when that passes
// kMaxShownSide: what is wrong with the width (after "size 5735: "); empty
// when the height is within it. Read from the records, before the gauge is
// installed at that size.
std::string height_past_bound(const host::Module& module, int width);

// A file a run reads or writes, with what it is to the run ("the module of
// line 1"), so that a caller can refuse outputs that would be written over one.
struct RunFile {
  std::string role;
  std::string path;
};
struct RunFiles {
  std::vector<RunFile> reads;       // the scenario, its modules, panels and their files
  std::vector<RunFile> references;  // the reference pictures of `expect picture` lines
  std::vector<RunFile> pictures;    // the snapshots and diff pictures it may write
  // The snapshots go to the reference folder, which the run refuses itself
  // saying so: a snapshot there is not also a clash with a reference.
  bool snapshots_in_references = false;
};
// The files a run of `path` under `options` reads and writes, as far as they
// are known before it runs: a scenario that does not parse, a panel that
// cannot be read or a module not found leave out what they would have named
// (the run reports them as bad input).
RunFiles run_files(const std::string& path, const Options& options);

// A scenario file is at most kMaxScenarioBytes and must be a regular file.
inline constexpr size_t kMaxScenarioBytes = 1 << 20;
int run_file(const std::string& path, const Options& options);
int run_text(const std::string& file, const std::string& text, const Options& options);

}  // namespace scenario
