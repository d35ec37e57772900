// The supervisor: fork, share the watch record, wait with a watchdog.
#include "tools/isolation.h"

#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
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

Survival* survival_record = nullptr;

// The child running now: a signal that ends the supervisor ends it too.
volatile sig_atomic_t running_child = 0;
void pass_on(int sig) {
  if (running_child > 0) kill(pid_t(running_child), sig);
  signal(sig, SIG_DFL);
  raise(sig);
}

template <size_t N>
void copy_text(char (&to)[N], const std::string& text) {
  size_t n = std::min(text.size(), N - 1);
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

// `text` with module file `module` as the command named it (name_module_file).
std::string as_shown(const Survival* s, std::string text, const std::string& module) {
  if (!s || module.empty()) return text;
  const std::string names(s->names, std::min<size_t>(s->names_used.load(), Survival::kNamesBytes));
  const std::string key = module + "\t";
  for (size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1) {
    if (names.compare(at, key.size(), key) != 0) continue;
    const std::string shown = names.substr(at + key.size(), end - at - key.size());
    for (size_t i = text.find(module); i != std::string::npos; i = text.find(module, i + shown.size()))
      text.replace(i, module.size(), shown);
    break;
  }
  return text;
}

}  // namespace

Survival* survival() { return survival_record; }

void name_module_file(const std::string& file, const std::string& shown) {
  Survival* s = survival_record;
  if (!s || file.empty() || file.find_first_of("\t\n") != std::string::npos ||
      shown.find_first_of("\t\n") != std::string::npos)
    return;
  const std::string line = file + "\t" + shown + "\n";
  const uint32_t used = s->names_used.load();
  if (used + line.size() > Survival::kNamesBytes) return;
  std::memcpy(s->names + used, line.data(), line.size());
  s->names_used.store(uint32_t(used + line.size()));
}

void want_restart(bool wanted) {
  if (survival_record) survival_record->wanted.store(wanted ? 1 : 0);
}

void restart_moves_on(const std::string& note) {
  if (survival_record) copy_text(survival_record->moves_on, note);
}

void keep_snapshot(const std::string& text) {
  Survival* s = survival_record;
  if (!s) return;
  int half = s->latest.load() == 0 ? 1 : 0;
  size_t n = std::min(text.size(), Survival::kSnapshotBytes);
  std::memcpy(s->snapshot[half], text.data(), n);
  s->sizes[half] = uint32_t(n);
  s->latest.store(half);
}

std::string latest_snapshot() {
  Survival* s = survival_record;
  if (!s) return {};
  int half = s->latest.load();
  if (half < 0 || half > 1) return {};
  return std::string(s->snapshot[half], std::min<size_t>(s->sizes[half], Survival::kSnapshotBytes));
}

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
  void* kept = mmap(nullptr, sizeof(Survival), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  Survival* survive = kept == MAP_FAILED ? nullptr : new (kept) Survival();

  for (;;) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
      std::cerr << "gaugehost: cannot start a child process (" << std::strerror(errno) << ")\n";
      return 2;
    }
    if (child == 0) {
      for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
      // Should the supervisor die without passing a signal on, so does the child.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      host::set_watch_record(watch);
      survival_record = survive;
      int code = command();
      std::cout.flush();
      std::cerr.flush();
      std::fflush(nullptr);
      _exit(code);
    }

    running_child = child;
    const int64_t child_started_ms = host::monotonic_ms();
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, pass_on);
    const int64_t timeout_ms = int64_t(options.timeout_seconds * 1000);
    int status = 0;
    std::string failure;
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
        failure = host::failure_text(*watch, std::string("did not return within ") + seconds + " s");
        break;
      }
      usleep(5000);
    }
    running_child = 0;
    if (failure.empty() && WIFSIGNALED(status)) {
      if (watch->depth.load() == 0) {
        // Outside module code. SIGPIPE is the reader of the output gone (`| head`):
        // the command ends quietly with the shell's code for it, as any program
        // writing into a closed pipe does. Any other signal is the host's own fault.
        if (WTERMSIG(status) != SIGPIPE)
          std::cerr << "gaugehost: the host itself ended on " << signal_name(WTERMSIG(status))
                    << " outside module code\n";
        return 128 + WTERMSIG(status);
      }
      failure = host::failure_text(*watch, "crashed (" + signal_name(WTERMSIG(status)) + ")");
    }
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    // Ended from inside module code: the module called exit, or a sanitizer
    // caught its crash and ended the process.
    if (failure.empty() && watch->depth.load() != 0)
      failure = host::failure_text(*watch, "ended the process (exit code " + std::to_string(code) + ")");
    if (failure.empty()) return code;
    // Every failure here is in module code (a hang, a crash or an exit inside it).
    const bool wanted = survive && survive->wanted.load();
    if (wanted && host::monotonic_ms() - child_started_ms >= int64_t(options.settled_seconds * 1000))
      survive->quick_restarts = 0;  // it ran a while: not a loop of failures
    const bool moves_on = wanted && survive->moves_on[0];
    const bool spent = wanted && !moves_on && survive->quick_restarts >= Survival::kMaxRestarts;
    const std::string message = as_shown(survive, failure, watch->module);
    std::cerr << "gaugehost: " << message
              << (spent ? "; not starting again after " + std::to_string(Survival::kMaxRestarts) + " restarts in a row" : "")
              << "\n";
    if (!wanted || spent) {
      if (options.after_module_failure) options.after_module_failure(*watch, message);
      return kModuleFailed;
    }
    // The command asked to outlive this: it starts again, told what failed.
    copy_text(survive->failure, failure);
    copy_text(survive->module, watch->module);
    copy_text(survive->call, watch->call);
    survive->restarts.fetch_add(1);
    if (!moves_on) ++survive->quick_restarts;
    survive->wanted.store(0);
    std::cerr << "gaugehost: " << (moves_on ? survive->moves_on : "starting again without it") << "\n";
    watch->~WatchRecord();
    watch = new (shared) host::WatchRecord();
  }
}

}  // namespace isolation
