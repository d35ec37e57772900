// Scenarios on arbitrary text: parsed, and what parses is run against the
// shipped modules (or the default panel), so that every command and
// expectation meets a real gauge. A run ends in passed, a failed expectation or
// bad input, each with its message, never a crash.
//
// To keep each input quick and inside the build, a script runs only when its
// frames, pointer steps and drags add up to at most kMaxWork, and when it names
// a module by bare name (looked up in the build's module folder) or the default
// panel; anything else is parsed only. At exit it prints how the inputs went.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "fuzz/scratch_file.h"
#include "host/scenario/scenario.h"

namespace {

constexpr uint64_t kMaxWork = 400;

// How the inputs went, printed when the fuzzer ends.
struct Tally {
  unsigned long long malformed = 0, not_run = 0, passed = 0, failed = 0, bad_input = 0;
  ~Tally() {
    std::fprintf(stderr,
                 "scenario inputs: %llu malformed, %llu parsed but not run, %llu run: %llu passed, %llu failed an "
                 "expectation, %llu bad input\n",
                 malformed, not_run, passed + failed + bad_input, passed, failed, bad_input);
  }
};
Tally tally;

// Whether the script stays small and inside the build.
bool runnable(const scenario::Script& script) {
  uint64_t work = 0;
  for (const scenario::Step& step : script.steps) {
    switch (step.op) {
      case scenario::Op::Module:
        if (step.name.find('/') != std::string::npos || step.name.find('.') != std::string::npos) return false;
        break;
      case scenario::Op::Panel:
        if (step.name != "default") return false;
        break;
      case scenario::Op::Frames: work += step.number; break;
      case scenario::Op::Drag: work += uint64_t(step.steps); break;
      default: work += 1; break;
    }
    if (work > kMaxWork) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  scenario::Script script;
  scenario::ParseError error;
  if (!scenario::parse("fuzz.scn", text, script, error)) {
    if (error.message.empty() || error.what().empty()) std::abort();
    ++tally.malformed;
    return 0;
  }
  if (script.steps.empty() || script.steps.front().line < 1) std::abort();
  for (const scenario::Step& step : script.steps)
    if (step.line < 1) std::abort();
  if (!runnable(script)) {
    ++tally.not_run;
    return 0;
  }

  std::ostringstream out, err;
  scenario::Options options;
  options.output_dir = (fuzz::scratch_folder() / "out").string();
  options.module_dirs = {GAUGESET_MODULE_DIR};
  options.panels_dir = GAUGESET_PANELS_DIR;
  options.out = &out;
  options.err = &err;
  options.write_log = false;
  const int code = scenario::run_text("fuzz.scn", text, options);
  switch (code) {
    case scenario::kPassed:
      if (out.str().find("fuzz.scn: passed") == std::string::npos) std::abort();
      ++tally.passed;
      break;
    case scenario::kExpectationFailed:
      if (err.str().rfind("fuzz.scn:", 0) != 0) std::abort();  // names the line that failed
      ++tally.failed;
      break;
    case scenario::kBadInput:
      if (err.str().rfind("gaugehost: ", 0) != 0) std::abort();
      ++tally.bad_input;
      break;
    default:
      std::abort();
  }
  return 0;
}
