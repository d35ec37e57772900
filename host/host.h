// The host: stands in for the simulator's panel system. It loads modules, fills
// their ImportTable with its service table, keeps token variables, fires and logs
// key events, applies failures, updates and draws element trees and dispatches
// the mouse.
//
//   host::Host host;
//   auto& module = host.load("build/native/modules/hydpress.so");  // throws LoadError
//   host::Gauge& gauge = host.place(module);                        // install + initialize
//   host.variables().set(150, 4096);
//   gauge.cycle();                                                   // update, generate, draw
//   gauge.element_values();  gauge.picture();
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/records.h"
#include "host/variables.h"

namespace host {

class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;  // message names the file and the failed check
};

class Gauge;

struct KeyEvent {
  uint32_t id;
  uint32_t value;
  // Who fired it: the gauge whose routine, callback or mouse area was running
  // (null outside them), and the mouse area's child index (-1 when no area
  // fired it). The pointer names the gauge while it stays placed.
  const Gauge* gauge = nullptr;
  int area = -1;
};

// ---- services log -------------------------------------------------------
// Every service call a module makes, in order, for tests and `--trace`.
struct ServiceCall {
  std::string service;       // e.g. "element_list_install"
  const void* first_arg;     // root element, mouse list or variable
  uint32_t number;           // install/generate argument, event id or token
  const void* second_arg = nullptr;  // mouse_list_install: the size pointer
  const Gauge* gauge = nullptr;      // the gauge running (Host::current_gauge())
};

class Module;

struct PlaceOptions {
  int width = 0;   // 0: root bitmap size; width only: height follows the aspect
  int height = 0;
  uint32_t install_arg = 0;
};

// One shown element after the latest update and draw (pre-order tree walk).
struct ElementView {
  ElementHeader* element = nullptr;
  int depth = 0;
  double value = 0;         // needle/icon value, string callback result
  double x_value = 0, y_value = 0, rotation = 0;  // sliders and sprites
  std::string text;         // string elements
  bool drawn = false;       // drawn at the latest plot
};

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Module& load(const std::string& path);     // throws LoadError
  Gauge& place(Module& module, const PlaceOptions& options = {});  // install + initialize
  void remove(Gauge& gauge);                  // kill
  void unload(Module& module);                // kills its gauges, module_deinit, unload

  VariableStore& variables() { return *variables_; }
  // From now on reads and writes `with`'s variables and failures (both hosts
  // keep them alive): windows of one panel share the aircraft's state. Before
  // any gauge is placed, since placing binds the gauges' variables; false after.
  bool share_state(const Host& with);
  const std::vector<KeyEvent>& key_events() const { return key_events_; }
  void clear_key_events() { key_events_.clear(); }
  void fire_key_event(uint32_t id, uint32_t value);  // as trigger_key_event; applies the sim model
  std::function<void(uint32_t id, uint32_t value)> on_key_event;  // the sim model hooks here

  std::set<uint32_t>& failures() { return *failures_; }
  bool night = false;               // night lighting: elements without the bright flag dimmed
  float night_brightness = 0.35f;

  std::vector<ServiceCall>& service_log() { return service_log_; }
  bool log_services = false;        // record every service call
  std::vector<std::string>& unserved_calls() { return unserved_; }

  std::vector<std::unique_ptr<Gauge>>& gauges() { return gauges_; }
  std::vector<std::unique_ptr<Module>>& modules() { return modules_; }

  // The host that module code is running for: set by a Scope around every
  // routine, callback and module-level call the host makes; null outside them.
  // The scope also names the gauge (and mouse area) running, for the key event
  // record.
  struct Running {
    Host* host = nullptr;
    Gauge* gauge = nullptr;
    int area = -1;
  };
  static Host* current() { return running_.host; }
  static const Gauge* current_gauge() { return running_.gauge; }
  static int current_area() { return running_.area; }
  class Scope {
   public:
    explicit Scope(Host& host, Gauge* gauge = nullptr, int area = -1) : previous_(running_) {
      running_ = Running{&host, gauge, area};
    }
    ~Scope() { running_ = previous_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Running previous_;
  };

  // The placed gauge an element tree or a gauge header belongs to, whichever
  // host placed it; null for one no host has placed. Service calls are routed
  // through these.
  static Gauge* gauge_for(const ElementHeader* root);
  static Gauge* gauge_for(const GaugeHeader* header);

 private:
  friend class Gauge;
  // Module code runs on the host's panel thread only; the scope is per thread
  // so a second thread's host never answers for the first's. Set by Scope
  // alone, read by every service call.
  static constinit thread_local Running running_;
  std::shared_ptr<VariableStore> variables_ = std::make_shared<VariableStore>();
  std::vector<KeyEvent> key_events_;
  std::shared_ptr<std::set<uint32_t>> failures_ = std::make_shared<std::set<uint32_t>>();
  std::vector<ServiceCall> service_log_;
  std::vector<std::string> unserved_;
  std::vector<std::unique_ptr<Module>> modules_;
  std::vector<std::unique_ptr<Gauge>> gauges_;
};

}  // namespace host
