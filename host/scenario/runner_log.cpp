// The run's log: below each line, what it changed (key events, tokens,
// element states, sounds), and the log file.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <fstream>

#include "host/file_path.h"
#include "host/scenario/runner.h"
#include "host/variables.h"

namespace fs = std::filesystem;

namespace scenario::detail {

// What the line just run changed, below it: key events, tokens, element
// states, sounds.
void Runner::log_changes() {
  host::Host& h = host();
  // A panel's events take over from the runner's own host's: they count from their first.
  const auto& events = key_events();
  if (&events != events_host_ || events.size() < events_logged_) events_host_ = &events, events_logged_ = 0;
  for (; events_logged_ < events.size(); ++events_logged_)
    log_ << "  event " << events[events_logged_].id << "=" << events[events_logged_].value << "\n";
  for (const auto& [token, raw] : h.variables().all()) {
    double value = h.variables().get(token);
    auto it = tokens_.find(token);
    if (it != tokens_.end() && (it->second == value || (std::isnan(it->second) && std::isnan(value)))) continue;
    tokens_[token] = value;
    log_ << "  token " << token << " = "
         << (host::VariableStore::is_flag_word(token) ? hex(uint32_t(raw.flags), 1) : exact(value)) << "\n";
  }
  if (gauge_) log_states(*gauge_, "");
  for (const auto& window : windows_)
    for (const host::panel::PlacedGauge& g : window->gauges()) log_states(*g.gauge, g.name + ":");
  if (options_.sounds_started) {
    unsigned started = options_.sounds_started();
    for (; sounds_ < started; ++sounds_) log_ << "  sound " << sounds_ + 1 << " started\n";
  }
}

// The elements whose state changed, by path (root/0/1) in tree order.
void Runner::log_states(host::Gauge& gauge, const std::string& prefix) {
  std::vector<int> indexes;  // child index at each depth below the root
  std::vector<int> next{0};  // the next child index at each depth
  for (const host::ElementView& v : gauge.element_values()) {
    const size_t depth = size_t(std::max(v.depth, 0));
    next.resize(depth + 1, 0);
    indexes.resize(depth);
    if (depth > 0) indexes[depth - 1] = next[depth]++;
    next.push_back(0);
    std::string path = prefix + "root";
    for (int i : indexes) path += "/" + std::to_string(i);
    std::string entry = describe_state(v);
    auto [it, fresh] = states_.emplace(path, entry);
    if (!fresh && it->second == entry) continue;
    it->second = entry;
    log_ << "  " << path << " " << entry << "\n";
  }
}

// The log goes to its file as the run goes, each step's line before the step
// runs, so that module code ending the process mid-run leaves the log up to
// the step it ended in.
void Runner::open_log() {
  if (!options_.write_log || options_.output_dir.empty()) return;
  std::error_code ec;
  fs::create_directories(output_dir_, ec);
  log_path_ = output_dir_ / host::to_path(script_.file).stem();
  log_path_ += ".log";
  log_file_.open(log_path_, std::ios::binary);  // the same bytes on every target
}

void Runner::flush_log() {
  if (!log_file_.is_open()) return;
  errno = 0;
  log_file_ << log_.str();
  log_file_.flush();
  if (!log_file_ && !log_errno_) log_errno_ = errno ? errno : EIO;  // the first write that failed says why
  log_.str("");
}

void Runner::write_log() {
  if (log_path_.empty()) return;
  flush_log();
  errno = 0;
  log_file_.close();
  if (!log_file_ && !log_errno_) log_errno_ = errno;
  if (!log_file_)
    result_.log_error = "cannot write " + host::from_path(log_path_) +
                        (log_errno_ ? std::string(" (") + std::strerror(log_errno_) + ")" : std::string());
}

}  // namespace scenario::detail
