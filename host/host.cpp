// The host: modules, placed gauges, variables, key events and failures, and the
// routing of service calls to the gauge whose records they name.
#include "host/host.h"

#include <algorithm>
#include <map>
#include <vector>

#include "host/gauge.h"
#include "host/module.h"
#include "host/services.h"

namespace host {

namespace {
// Module code runs on the host's panel thread only; the scope is per thread so
// a second thread's host never answers for the first's.
thread_local Host* current_host = nullptr;
thread_local const Gauge* current_gauge_running = nullptr;
thread_local int current_area_running = -1;

// Every placed gauge, by its root element and by its header. A module's records
// exist once per loaded file, so each header has at most one placed gauge.
struct Routes {
  std::map<const ElementHeader*, Gauge*> by_root;
  std::map<const GaugeHeader*, Gauge*> by_header;
  // The root found last: a gauge's services come in runs, one per routine.
  const ElementHeader* last_root = nullptr;
  Gauge* last_by_root = nullptr;
};
Routes& routes() {
  static Routes r;
  return r;
}
}  // namespace

Host::Scope::Scope(Host& host, const Gauge* gauge, int area)
    : previous_(current_host), previous_gauge_(current_gauge_running), previous_area_(current_area_running) {
  current_host = &host;
  current_gauge_running = gauge;
  current_area_running = area;
}
Host::Scope::~Scope() {
  current_host = previous_;
  current_gauge_running = previous_gauge_;
  current_area_running = previous_area_;
}

Host* Host::current() { return current_host; }
const Gauge* Host::current_gauge() { return current_gauge_running; }
int Host::current_area() { return current_area_running; }

Gauge* Host::gauge_for(const ElementHeader* root) {
  Routes& r = routes();
  if (root && root == r.last_root) return r.last_by_root;
  auto it = r.by_root.find(root);
  if (it == r.by_root.end()) return nullptr;
  r.last_root = root, r.last_by_root = it->second;
  return it->second;
}

Gauge* Host::gauge_for(const GaugeHeader* header) {
  auto it = routes().by_header.find(header);
  return it == routes().by_header.end() ? nullptr : it->second;
}

Host::Host() = default;

bool Host::share_state(const Host& with) {
  if (!gauges_.empty()) return false;
  variables_ = with.variables_;
  failures_ = with.failures_;
  return true;
}

Host::~Host() {
  while (!gauges_.empty()) remove(*gauges_.back());
  while (!modules_.empty()) unload(*modules_.back());
}

Module& Host::load(const std::string& path) {
  // The module marks its own code (opening, module_init, module_deinit, closing).
  auto module = std::make_unique<Module>(path);
  // The table goes in before any routine of the module runs.
  module->import_table()->panels.table = panel_services_table();
  {
    Scope scope(*this);
    module->init();
  }
  modules_.push_back(std::move(module));
  return *modules_.back();
}

Gauge& Host::place(Module& module, const PlaceOptions& options) {
  GaugeHeader* header = module.gauge();
  if (gauge_for(header))
    throw LoadError(module.path() + ": gauge \"" + module.gauge_name() +
                    "\" is already placed; its records exist once per module");
  gauges_.push_back(std::make_unique<Gauge>(*this, module, options));
  Gauge& gauge = *gauges_.back();
  routes().by_header[header] = &gauge;
  routes().by_root[gauge.root()] = &gauge;
  routes().last_root = nullptr, routes().last_by_root = nullptr;
  gauge.install();
  gauge.initialize();
  return gauge;
}

void Host::remove(Gauge& gauge) {
  auto it = std::find_if(gauges_.begin(), gauges_.end(), [&](auto& g) { return g.get() == &gauge; });
  if (it == gauges_.end()) return;
  if ((*it)->installed()) (*it)->kill();
  routes().by_header.erase(gauge.header());
  routes().by_root.erase(gauge.root());
  if (routes().last_by_root == &gauge) routes().last_root = nullptr, routes().last_by_root = nullptr;
  gauges_.erase(it);
}

void Host::unload(Module& module) {
  for (size_t i = gauges_.size(); i-- > 0;)
    if (&gauges_[i]->module() == &module) remove(*gauges_[i]);
  auto it = std::find_if(modules_.begin(), modules_.end(), [&](auto& m) { return m.get() == &module; });
  if (it == modules_.end()) return;
  Scope scope(*this);
  modules_.erase(it);  // module_deinit, then the library closed
}

void Host::fire_key_event(uint32_t id, uint32_t value) {
  key_events_.push_back({id, value, current_gauge_running, current_area_running});
  if (on_key_event) on_key_event(id, value);
}

}  // namespace host
