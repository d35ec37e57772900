// Marks of the calls into module code.
#include "host/watch.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace host {

// Keeps the watch record in step with the calls into module code and turns what it holds into a
// failure message. A ModuleCall runs enter and leave around one call: enter saves the names in the
// record and writes its own, and leave puts the saved ones back, so nested calls must end in
// reverse order. The watch_ functions write to the same record and do nothing while none is set.
constinit WatchRecord* detail::watched = nullptr;

namespace {
WatchRecord*& current_record = detail::watched;

// Cuts text that does not fit and always ends it with a NUL: a 200-character call name keeps its
// first 159 characters in call[160].
template <size_t N>
void copy_text(char (&to)[N], std::string_view text) {
  size_t n = std::min(text.size(), N - 1);
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}
}  // namespace

void set_watch_record(WatchRecord* record) { current_record = record; }
WatchRecord* watch_record() { return current_record; }

int64_t monotonic_ms() {
  using namespace std::chrono;
  // 0 means "no call": the clock starts at 1.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

void ModuleCall::enter(std::string_view module, const char* call, std::string_view detail) {
  std::memcpy(saved_module_, record_->module, sizeof saved_module_);
  std::memcpy(saved_call_, record_->call, sizeof saved_call_);
  copy_text(record_->module, module);
  copy_text(record_->call, detail.empty() ? std::string(call) : std::string(call) + " " + std::string(detail));
  // fetch_add returns the count before it, so only the outermost call stamps the time; a nested
  // call leaves the running start alone.
  if (record_->depth.fetch_add(1) == 0) record_->started_ms.store(monotonic_ms());
}

void ModuleCall::leave() {
  if (record_->depth.fetch_sub(1) == 1) record_->started_ms.store(0);
  std::memcpy(record_->module, saved_module_, sizeof saved_module_);
  std::memcpy(record_->call, saved_call_, sizeof saved_call_);
}

void watch_scenario_step(const std::string& where) {
  if (current_record) copy_text(current_record->scenario, where);
}

void watch_doing(const std::string& what) {
  if (current_record) copy_text(current_record->doing, what);
}

void watch_run_files(const std::string& scenario, const std::string& log, const std::string& report,
                     const std::string& junit) {
  if (!current_record) return;
  auto note = [](auto& to, const std::string& path) {
    // The NUL needs a byte too: 1023 characters fit the 1024-byte fields, 1024 do not.
    if (path.size() < sizeof to) copy_text(to, path);
    else to[0] = '\0';
  };
  note(current_record->run_scenario, scenario);
  note(current_record->run_log, log);
  note(current_record->run_report, report);
  note(current_record->run_junit, junit);
}

void watch_run_frames(int64_t frames) {
  if (current_record) current_record->run_frames.store(frames);
}

std::string failure_text(const WatchRecord& watch, const std::string& what) {
  std::string where = watch.scenario[0] ? std::string(watch.scenario) + ": " : std::string();
  std::string module = watch.module[0] ? watch.module : "a module";
  std::string call = watch.call[0] ? watch.call : "its code";
  return where + "module " + module + " " + what + " in " + call + (watch.doing[0] ? std::string(" ") + watch.doing : "");
}

}  // namespace host
