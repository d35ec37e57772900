// Seeded fuzzing of a module or a panel: random clicks, drags, moves, token
// values (hostile ones among them: NaN, infinities, huge and subnormal
// numbers, flag words with every bit set), failures and night lighting,
// written as scenario steps and run with `check invariants`
// (host/scenario/invariants.h). A broken invariant is shrunk to the shortest
// scenario that still breaks it (steps removed while it does), written to a
// file that `gaugehost play` reproduces.
//
//   scenario::FuzzOptions o;
//   o.seed = 7;  o.target = "hydpress";  o.run.module_dirs = {"build/native/modules"};
//   scenario::FuzzResult r = scenario::fuzz(o);   // r.file: the reproducing scenario
//
// The same seed, step count and target give the same steps on every machine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/scenario/scenario.h"

namespace scenario {

constexpr int kDefaultFuzzSteps = 200;

struct FuzzOptions {
  uint64_t seed = 0;
  int steps = kDefaultFuzzSteps;
  // A module (a name, or a path) or a panel: a file ending in .panel, a
  // panel.cfg (whose windows the steps switch between), or "default" for the
  // shipped default panel.
  std::string target;
  // How modules and panels are found; run.output_dir is where the
  // reproducing scenario is written (default: the current folder).
  Options run;
  // What a replay of that scenario needs on the command line besides the file
  // ("--gauges DIR" when the run had it), written in its comment.
  std::string replay_options;
  // Each trial's scenario is in the reproducing scenario's file while it runs,
  // so that module code ending the process (a crash or a hang, which the
  // supervisor reports by its line) leaves a scenario that runs into it again;
  // a run that breaks nothing leaves the file as it was (gaugehost play --fuzz).
  bool keep_trials = false;
};

struct FuzzResult {
  int code = kPassed;      // kPassed; kExpectationFailed: an invariant broke; kBadInput
  uint64_t seed = 0;
  int step = 0;            // the generated step (1-based) after which it broke
  std::string message;     // what broke, or why the target is bad input
  std::string file;        // the reproducing scenario
  int kept_steps = 0;      // its steps after shrinking
  int runs = 0;            // scenario runs the search and the shrinking took
  // With kExpectationFailed, when the scenario could not be written: why,
  // and the scenario's text.
  std::string write_error;
  std::string text;
};

FuzzResult fuzz(const FuzzOptions& options);

// The generated scenario for a seed, without running it: the header lines
// (the target, check invariants) and then one line per step.
std::vector<std::string> fuzz_steps(const FuzzOptions& options, std::vector<std::string>& header,
                                    std::string& error);

}  // namespace scenario
