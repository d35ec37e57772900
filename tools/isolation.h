// Runs a command with module code kept away from the front-end: the command
// runs in a child process that marks every call into module code in a shared
// record (host/watch.h); this process watches it. A child that dies inside
// module code, or stays in one call longer than the timeout, becomes one
// message naming the module, the call and the signal or timeout, and exit code
// 3 (kModuleFailed). A child that ends normally passes its exit code on.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "host/watch.h"

namespace isolation {

constexpr int kModuleFailed = 3;
constexpr double kDefaultTimeoutSeconds = 5.0;

struct Options {
  bool in_process = false;  // run the command here (for a debugger); no watchdog
  double timeout_seconds = kDefaultTimeoutSeconds;
  // A child that ran this long before failing ends a run of quick failures
  // (see Survival::kMaxRestarts).
  double settled_seconds = 30;
  // Called after module code ended the run (and it is not started again), with
  // the watch record and the message printed: in this process, the child's
  // record, on Linux; in the failing process itself, just before it ends, on
  // win32.
  using AfterModuleFailure = std::function<void(const host::WatchRecord& watch, const std::string& message)>;
  AfterModuleFailure after_module_failure;
};

int run(const std::function<int()>& command, const Options& options);

// A command that outlives failures of module code (the viewer) asks for it
// with want_restart(true) once it runs: after a crash or hang in module code
// the supervisor reports it as usual and starts the command again in a new
// child, which finds the failure and the latest snapshot the dead child kept
// here. The record lives in memory shared between the supervisor and its
// children; it is null when the command runs in process. The command is
// started again at most kMaxRestarts times in a row, each child failing
// within Options::settled_seconds of its start: the failure after that ends
// it (exit 3), its message saying so. A child that ran longer starts the
// count afresh. A command that moves on past each failure rather than doing
// the same again (lint, to its next file) says so with restart_moves_on(NOTE):
// its restarts cannot loop, so none counts against kMaxRestarts, and the
// supervisor says NOTE where it would say "starting again without it".
struct Survival {
  static constexpr size_t kSnapshotBytes = 256 * 1024;
  static constexpr uint32_t kMaxRestarts = 50;
  std::atomic<uint32_t> wanted{0};    // child: start me again after a module failure
  std::atomic<uint32_t> restarts{0};  // supervisor: children started again so far
  uint32_t quick_restarts = 0;        // supervisor: of them, in a row, each failing soon after its start
  char failure[1024] = {};            // supervisor: the latest failure's message
  char module[512] = {};              // supervisor: its module file
  char call[160] = {};                // supervisor: its call
  char moves_on[160] = {};            // child: restart_moves_on's note; empty: it starts again as it was
  // Child: two halves written in turn, `latest` naming the complete one, so a
  // child dying while it writes leaves the other whole.
  std::atomic<int32_t> latest{-1};
  uint32_t sizes[2] = {};
  char snapshot[2][kSnapshotBytes] = {};
  // Child: "FILE\tSHOWN\n" lines, how module files read in the supervisor's
  // messages (a private copy as the file it was made from); `names_used`
  // counts the bytes of whole lines.
  static constexpr size_t kNamesBytes = 16 * 1024;
  std::atomic<uint32_t> names_used{0};
  char names[kNamesBytes] = {};
};
Survival* survival();
void want_restart(bool wanted);
void restart_moves_on(const std::string& note);
// Keeps `text` (cut at kSnapshotBytes) as the latest snapshot; "" when none.
void keep_snapshot(const std::string& text);
std::string latest_snapshot();
// Names module file `file` as `shown` in the messages of failures in it (no
// more names are kept once the record is full).
void name_module_file(const std::string& file, const std::string& shown);

}  // namespace isolation
