// The supervisor: fork, share the watch record, wait with a watchdog.
#include "tools/isolation.h"

#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "host/watch.h"

namespace isolation {

namespace {

std::string signal_name(int sig) {
  const char* abbrev = sigabbrev_np(sig);
  return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

// "module M: the call ..." with the scenario step first when there is one.
void report(const host::WatchRecord& watch, const std::string& what) {
  std::string where = watch.scenario[0] ? std::string(watch.scenario) + ": " : std::string();
  std::string module = watch.module[0] ? watch.module : "a module";
  std::string call = watch.call[0] ? watch.call : "its code";
  std::cerr << "gaugehost: " << where << "module " << module << " " << what << " in " << call << "\n";
}

}  // namespace

int run(const std::function<int()>& command, const Options& options) {
  if (options.in_process) return command();

  void* shared = mmap(nullptr, sizeof(host::WatchRecord), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                      -1, 0);
  if (shared == MAP_FAILED) {
    std::cerr << "gaugehost: cannot share memory with a child process (" << std::strerror(errno)
              << "); running in process\n";
    return command();
  }
  auto* watch = new (shared) host::WatchRecord();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    std::cerr << "gaugehost: cannot start a child process (" << std::strerror(errno) << ")\n";
    return 2;
  }
  if (child == 0) {
    host::set_watch_record(watch);
    int code = command();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(code);
  }

  const int64_t timeout_ms = int64_t(options.timeout_seconds * 1000);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return 2;
    int64_t started = watch->started_ms.load();
    if (started != 0 && host::monotonic_ms() - started > timeout_ms) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", options.timeout_seconds);
      report(*watch, std::string("did not return within ") + seconds + " s");
      return kModuleFailed;
    }
    usleep(5000);
  }
  if (WIFSIGNALED(status)) {
    if (watch->depth.load() == 0) {
      // Outside module code: the host's own fault, not the module's.
      std::cerr << "gaugehost: the host itself ended on " << signal_name(WTERMSIG(status))
                << " outside module code\n";
      return 128 + WTERMSIG(status);
    }
    report(*watch, "crashed (" + signal_name(WTERMSIG(status)) + ")");
    return kModuleFailed;
  }
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 2;
  // Ended from inside module code: the module called exit, or a sanitizer
  // caught its crash and ended the process.
  if (watch->depth.load() != 0) {
    report(*watch, "ended the process (exit code " + std::to_string(code) + ")");
    return kModuleFailed;
  }
  return code;
}

}  // namespace isolation
