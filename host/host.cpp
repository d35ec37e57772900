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

constinit thread_local Host::Running Host::running_;

namespace {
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

Gauge* Host::gauge_for(const ElementHeader* root) {
  if (!root) return nullptr;
  // A gauge's services name its own records while its routine runs.
  if (Gauge* running = running_.gauge; running && running->routed_root_ == root) return running;
  Routes& r = routes();
  if (root == r.last_root) return r.last_by_root;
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
  // Routed by the records as placed: a module that later writes another root
  // into its element list cell leaves no route to a removed gauge behind.
  gauge.routed_header_ = header;
  gauge.routed_root_ = gauge.root();
  routes().by_header[header] = &gauge;
  routes().by_root[gauge.routed_root_] = &gauge;
  routes().last_root = nullptr, routes().last_by_root = nullptr;
  gauge.install();
  gauge.initialize();
  return gauge;
}

void Host::remove(Gauge& gauge) {
  auto it = std::find_if(gauges_.begin(), gauges_.end(), [&](auto& g) { return g.get() == &gauge; });
  if (it == gauges_.end()) return;
  if ((*it)->installed()) (*it)->kill();
  routes().by_header.erase(gauge.routed_header_);
  routes().by_root.erase(gauge.routed_root_);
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
  key_events_.push_back({id, value, running_.gauge, running_.area});
  if (on_key_event) on_key_event(id, value);
}

}  // namespace host
