// The supervisor on win32: the command runs in this process (there is no fork),
// watched by a thread that ends the process when module code stays in one call
// past the timeout, and by an unhandled-exception filter that names the module
// and call a crash came from. Both end with exit code 3, as the native build's
// supervisor does.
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

void report(const std::string& what) {
  std::string where = watch.scenario[0] ? std::string(watch.scenario) + ": " : std::string();
  std::string module = watch.module[0] ? watch.module : "a module";
  std::string call = watch.call[0] ? watch.call : "its code";
  std::fprintf(stderr, "gaugehost: %smodule %s %s in %s\n", where.c_str(), module.c_str(), what.c_str(),
               call.c_str());
  std::fflush(stderr);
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
