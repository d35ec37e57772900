// The supervisor on win32: the command runs in this process (there is no fork),
// watched by a thread that ends the process when module code stays in one call
// past the timeout, and by an unhandled-exception filter that names the module
// and call a crash came from. Both complete what the run leaves (its log line
// and reports, `Options::after_module_failure`) and end with exit code 3, as the
// native build's supervisor does.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "host/sound/sound_setup.h"
#include "host/watch.h"
#include "tools/isolation.h"

namespace isolation {

namespace {

host::WatchRecord watch;
std::atomic<bool> finished{false};
int64_t timeout_ms = 0;
Options::AfterModuleFailure after_failure;
std::atomic_flag reporting = ATOMIC_FLAG_INIT;

// The failure's message, as the native supervisor words it, on standard error
// and into what the run leaves. Module code failing on two threads at once (the
// watchdog firing as the command crashes) reports once: the later one waits
// for the process to end.
void report(const std::string& what) {
  if (reporting.test_and_set()) {
    for (;;) Sleep(INFINITE);
  }
  const std::string message = host::failure_text(watch, what);
  std::fprintf(stderr, "gaugehost: %s\n", message.c_str());
  std::fflush(stderr);
  if (after_failure) after_failure(watch, message);
}

// Ends the process from module code. ExitProcess runs none of this program's
// static destructors, so the sound set-up's registry values, which outlive the
// process, are put back here as the end of a run puts them back.
[[noreturn]] void end_with_module_failure() {
  host::sound::clear();
  ExitProcess(kModuleFailed);
}

LONG WINAPI on_crash(EXCEPTION_POINTERS* info) {
  if (watch.depth.load() == 0) return EXCEPTION_CONTINUE_SEARCH;  // the host's own fault
  char code[32];
  std::snprintf(code, sizeof code, "exception 0x%08lX",
                static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
  report(std::string("crashed (") + code + ")");
  end_with_module_failure();
}

DWORD WINAPI watchdog(void*) {
  while (!finished.load()) {
    int64_t started = watch.started_ms.load();
    if (started != 0 && host::monotonic_ms() - started > timeout_ms) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", timeout_ms / 1000.0);
      report(std::string("did not return within ") + seconds + " s");
      std::fflush(stdout);
      end_with_module_failure();
    }
    Sleep(5);
  }
  return 0;
}

}  // namespace

int run(const std::function<int()>& command, const Options& options) {
  if (options.in_process) return command();
  host::set_watch_record(&watch);
  after_failure = options.after_module_failure;
  SetUnhandledExceptionFilter(on_crash);
  timeout_ms = int64_t(options.timeout_seconds * 1000);
  HANDLE thread = CreateThread(nullptr, 0, watchdog, nullptr, 0, nullptr);
  int code = command();
  finished.store(true);
  if (thread) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  return code;
}

}  // namespace isolation
