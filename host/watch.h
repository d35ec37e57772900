// What module code is running, for a supervisor that watches this process from
// outside (tools/isolation.cpp): every call the host makes into a module (its
// loading, module_init and module_deinit, the seven routines, value, string and
// mouse callbacks) is marked by a ModuleCall for as long as it runs. When the
// process dies or hangs inside one, the supervisor names the module and the call.
// Without a watch record the marks cost a pointer test.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

struct WatchRecord {
  std::atomic<int64_t> started_ms{0};  // monotonic time the outermost current call began; 0: none
  std::atomic<uint32_t> depth{0};      // calls into module code now open
  char module[512] = {};               // the module file of the innermost call
  char call[160] = {};                 // "update_routine", "value callback of root/0/1", ...
  char scenario[512] = {};             // the scenario step running, "FILE:LINE", if any
  char doing[512] = {};                // what the host is doing apart from a step, said after the call
  // The files a scripted run (gaugehost play) writes, each empty when none:
  // module code that ends the run ends it before it can complete them, so the
  // supervisor does (tools/failed_run.h).
  char run_scenario[1024] = {};
  char run_log[1024] = {};
  char run_report[1024] = {};
  char run_junit[1024] = {};
  std::atomic<int64_t> run_frames{0};  // the frames the run has completed
};

// The record the marks write to; null (the default) when nobody watches.
void set_watch_record(WatchRecord* record);
WatchRecord* watch_record();
int64_t monotonic_ms();

namespace detail {
extern constinit WatchRecord* watched;  // set_watch_record's record
}

class ModuleCall {
 public:
  // The names are copied at once: `detail` may be a temporary.
  ModuleCall(std::string_view module, const char* call, std::string_view detail = {})
      : record_(host::detail::watched) {
    if (record_) enter(module, call, detail);
  }
  ~ModuleCall() {
    if (record_) leave();
  }
  ModuleCall(const ModuleCall&) = delete;
  ModuleCall& operator=(const ModuleCall&) = delete;

 private:
  void enter(std::string_view module, const char* call, std::string_view detail);
  void leave();

  WatchRecord* record_;
  char saved_module_[sizeof WatchRecord::module];
  char saved_call_[sizeof WatchRecord::call];
};

// Notes the scenario step running ("FILE:LINE"), empty when none.
void watch_scenario_step(const std::string& where);
// Notes what the host is doing outside a step ("before the first step, as the
// fuzz run probed it"), empty when nothing; a failure's message ends with it.
void watch_doing(const std::string& what);
// Notes the files of a scripted run. A path too long for the record is not
// noted (a cut one would name another file).
void watch_run_files(const std::string& scenario, const std::string& log, const std::string& report,
                     const std::string& junit);
void watch_run_frames(int64_t frames);

// "module M WHAT in CALL", the scenario step ("FILE:LINE: ") first when there
// is one, and what the host was doing after it when noted: the message of module code that failed, from the record it left.
std::string failure_text(const WatchRecord& watch, const std::string& what);

}  // namespace host
