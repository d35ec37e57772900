// Runs a command with module code kept away from the front-end: the command
// runs in a child process that marks every call into module code in a shared
// record (host/watch.h); this process watches it. A child that dies inside
// module code, or stays in one call longer than the timeout, becomes one
// message naming the module, the call and the signal or timeout, and exit code
// 3 (kModuleFailed). A child that ends normally passes its exit code on.
#pragma once
#include <functional>

namespace isolation {

constexpr int kModuleFailed = 3;
constexpr double kDefaultTimeoutSeconds = 5.0;

struct Options {
  bool in_process = false;  // run the command here (for a debugger); no watchdog
  double timeout_seconds = kDefaultTimeoutSeconds;
};

int run(const std::function<int()>& command, const Options& options);

}  // namespace isolation
