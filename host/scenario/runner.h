// The scenario runner, in parts of one job each (not part of the scenario
// interface): the run and its steps (run.cpp), the log (runner_log.cpp),
// modules and panels (runner_load.cpp), expectations (runner_expect.cpp),
// snapshots and golden pictures (runner_pictures.cpp), invariants
// (runner_invariants.cpp), and the texts they write (runner_format.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/gauge.h"
#include "host/host.h"
#include "host/panel/panel.h"
#include "host/scenario/invariants.h"
#include "host/scenario/scenario.h"
#include "host/sim_model.h"

namespace scenario::detail {

// Thrown by the parts: a failed expectation, and input the run cannot take.
struct Failed {
  std::string message;
};
struct BadInput {
  std::string message;
};

// The texts (runner_format.cpp).
std::string format_number(double v);
std::string format_events(const std::vector<host::KeyEvent>& events, size_t from);
std::string format_patterns(const std::vector<EventPattern>& events);
std::string hex(uint32_t v, int digits);
std::string exact(double v);
std::string quoted(const std::string& text);
std::string describe_state(const host::ElementView& v);
const char* field_name(Field f);

class Runner {
 public:
  Runner(const Script& script, const Options& options, std::ostream& out, std::ostream& err);
  int run();
  // The files the run would read and write (scenario::run_files).
  RunFiles files() const;

 private:
  // The run and its steps (run.cpp).
  void warn_unused_inputs();
  void warn(const std::string& raw);
  static bool is_expectation(Op op);
  void note_events(const Step& step, const std::vector<host::KeyEvent>* fired_on, size_t before);
  void move(int x, int y);
  void press(int x, int y);
  void release(int x, int y);
  void execute(const Step& step);

  // The host the script acts on: the shown window's once a panel is loaded
  // (a panel.cfg's windows share its tokens and failures), else our own.
  host::Host& host() { return panel_ ? panel_->host() : host_; }
  // The key events fired so far: on a panel those of all its windows, in the
  // order they were fired.
  const std::vector<host::KeyEvent>& key_events() { return panel_ ? panel_events_ : host_.key_events(); }

  // The log (runner_log.cpp).
  void log_changes();
  void log_states(host::Gauge& gauge, const std::string& prefix);
  void open_log();
  void flush_log();
  void write_log();

  // Modules, panels and windows (runner_load.cpp).
  std::string resolve(const std::string& name) const;
  void place(const Step& step);
  std::string panel_path(const std::string& name) const;
  void prepare(const Step*& current);
  static std::string resolve_panel_module(const Options& options, const host::panel::Layout& layout,
                                          const std::string& name);
  void read_windows(const std::string& path);
  std::string window_list() const;
  void load_panel();
  void show_window(int number);
  void reload(const std::string& gauge);
  static std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

  // Expectations (runner_expect.cpp).
  host::Gauge* gauge_of(const Step& step) const;
  ElementHeader* element(const Step& step) const;
  host::ElementView view(const Step& step) const;
  static std::string fields_of(const ElementHeader* e);
  static std::string kind_of(const ElementHeader* e);
  static Field default_field(const ElementHeader* e);
  void outcome(const Step& step, bool ok, const std::string& expected, const std::string& got,
               const std::string& message = "");
  void check_number(const Step& step, const std::string& what, double actual);
  void expect(const Step& step);
  host::HoverInfo hover() const;
  std::string pointer() const;

  // Snapshots and golden pictures (runner_pictures.cpp).
  void snapshot(const Step& step);
  std::filesystem::path reference_dir() const;
  void write_reference(const std::string& snapshot, const std::filesystem::path& reference);
  void expect_picture(const Step& step);
  void warn_unused_references();

  // Invariants (runner_invariants.cpp).
  void probe_own_events(const Step*& current);
  void start_invariants();
  void broken(const Violation& v);
  void invariants(const Step&);

  const Script& script_;
  const Options& options_;
  std::ostream& out_;
  std::ostream& err_;
  host::Host host_;
  host::SimModel sim_;
  host::Gauge* gauge_ = nullptr;               // a module scenario's gauge
  // A panel scenario's layouts (a panel.cfg's windows, or the layout file's
  // one) until the panel loads, and the windows' numbers.
  std::vector<host::panel::Layout> layouts_;
  std::vector<int> window_numbers_;
  bool panel_cfg_ = false;
  // Fired in any window, in order; declared first so that it outlives the
  // windows, whose gauges' kill routines may still fire events.
  std::vector<host::KeyEvent> panel_events_;
  std::vector<std::unique_ptr<host::panel::Panel>> windows_;  // the first with the host and sim model
  host::panel::Panel* panel_ = nullptr;        // the window shown
  int panel_x_ = -1, panel_y_ = -1;            // the pointer on the panel
  bool held_ = false;                          // a press on it not yet released
  std::filesystem::path output_dir_;
  size_t event_mark_ = 0;
  const std::vector<host::KeyEvent>* events_host_ = nullptr;  // the events the log has followed
  size_t events_logged_ = 0;
  std::map<uint32_t, double> tokens_;        // as last logged
  std::map<std::string, std::string> states_;  // element path -> entry last logged
  unsigned sounds_ = 0;                      // sounds started, as last logged
  int expectations_ = 0;
  long long frames_ = 0;
  std::ostringstream log_;  // what is not yet in the log file
  std::ofstream log_file_;
  std::filesystem::path log_path_;
  int log_errno_ = 0;  // why a write of the log failed first
  Result result_;
  std::map<const Step*, size_t> expectation_of_;  // index into result_.expectations
  std::map<std::string, std::string> snapshots_;  // snapshot name -> the file last written
  std::map<std::string, int> references_settled_;  // under --update: reference -> the line that matched or wrote it
  bool check_invariants_ = false;
  std::set<uint32_t> own_events_;              // every placed module's own key events
  const std::vector<host::KeyEvent>* invariant_host_ = nullptr;  // the events checked
  size_t invariant_mark_ = 0;                  // events checked so far
  std::map<host::Gauge*, std::map<const ElementHeader*, std::string>> paths_;
  bool night_ = false;
};

}  // namespace scenario::detail
