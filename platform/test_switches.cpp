// The call log and the failure switch.
#include "platform/test_switches.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/detail.h"

namespace {

// Records the platform's calls and decides which of them must fail. A LoggedCall adds a log entry
// when it is built and counts down the failures armed for its name; when it is destroyed, it
// writes the outcome into that entry and shows it to the observer. The platform_test functions set
// and read the same static SwitchState, so a failure has to be armed before the call it is meant
// for begins.
struct SwitchState {
  std::vector<platform_test::Call> log;
  std::map<std::string, std::vector<int>> armed;  // call name -> calls still to go, per arming
  std::function<void(const platform_test::Call&)> observer;
  std::optional<bool> capture_playing;
};

SwitchState& switches() {
  static SwitchState state;
  return state;
}

}  // namespace

namespace platform::detail {

LoggedCall::LoggedCall(const char* name, std::string detail) : armed_(false) {
  SwitchState& s = switches();
  // The log serves tests, which clear it per case; a long panel session starts
  // it over rather than growing without end.
  constexpr size_t kMaxLoggedCalls = 100000;
  if (s.log.size() >= kMaxLoggedCalls) s.log.clear();
  // An index rather than a pointer, since a later push_back may move the entries.
  index_ = s.log.size();
  s.log.push_back({name, std::move(detail), false});
  auto found = s.armed.find(name);
  if (found != s.armed.end()) {
    // Each arming counts down by itself: with 1 and 3 armed, the next call takes them to 0 and 2
    // and fails, the second passes, and the third fails.
    for (int& countdown : found->second) {
      if (--countdown == 0) armed_ = true;
    }
    std::erase_if(found->second, [](int countdown) { return countdown <= 0; });
    if (found->second.empty()) s.armed.erase(found);
  }
}

LoggedCall::~LoggedCall() {
  SwitchState& s = switches();
  if (index_ >= s.log.size()) return;  // the log was cleared meanwhile
  s.log[index_].failed = failed_;
  if (s.observer) s.observer(s.log[index_]);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Leaves playing untouched when nothing is held, so the caller must look at the result first.
bool capture_playing_override(bool& playing) {
  if (!switches().capture_playing) return false;
  playing = *switches().capture_playing;
  return true;
}

}  // namespace platform::detail

namespace platform_test {

void fail_call(const std::string& call, int nth) {
  // A count below 1 would drop under zero at the next call and never trigger.
  if (nth < 1) return;
  switches().armed[call].push_back(nth);
}

void clear_failures() { switches().armed.clear(); }

// Refers to the live log, which later calls extend or clear; call_names returns a copy.
const std::vector<Call>& call_log() { return switches().log; }

void clear_call_log() { switches().log.clear(); }

std::vector<std::string> call_names() {
  std::vector<std::string> names;
  for (const Call& call : switches().log) names.push_back(call.name);
  return names;
}

void on_call(std::function<void(const Call&)> observer) { switches().observer = std::move(observer); }

Held held() {
  using namespace platform::detail;
  return {.global_blocks = held_global_blocks(),
          .registry_keys = held_registry_keys(),
          .files = held_files(),
          .devices = held_devices(),
          .buffers = held_buffers(),
          .playing = held_playing()};
}

void give_back_held() {
  platform::detail::free_all_blocks();
  platform::detail::close_all_keys();
}

void hold_capture_playing(std::optional<bool> playing) { switches().capture_playing = playing; }

void reset() {
  SwitchState& s = switches();
  s.log.clear();
  s.armed.clear();
  s.observer = nullptr;
  s.capture_playing.reset();
}

}  // namespace platform_test
