// The host: modules, placed gauges, variables, key events and failures.
#include "host/host.h"

#include <algorithm>
#include <vector>

#include "host/gauge.h"
#include "host/module.h"
#include "host/services.h"

namespace host {

namespace {
std::vector<Host*>& host_stack() {
  static std::vector<Host*> stack;
  return stack;
}
}  // namespace

Host::Host() { host_stack().push_back(this); }

Host::~Host() {
  while (!gauges_.empty()) remove(*gauges_.back());
  while (!modules_.empty()) unload(*modules_.back());
  auto& stack = host_stack();
  stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
}

Host* Host::current() { return host_stack().empty() ? nullptr : host_stack().back(); }

Module& Host::load(const std::string& path) {
  auto module = std::make_unique<Module>(path);
  // The table goes in before any routine of the module runs.
  module->import_table()->panels.table = panel_services_table();
  module->init();
  modules_.push_back(std::move(module));
  return *modules_.back();
}

Gauge& Host::place(Module& module, const PlaceOptions& options) {
  for (auto& g : gauges_)
    if (&g->module() == &module)
      throw LoadError(module.path() + ": gauge \"" + module.gauge_name() +
                      "\" is already placed; its records exist once per module");
  gauges_.push_back(std::make_unique<Gauge>(*this, module, options));
  Gauge& gauge = *gauges_.back();
  gauge.install();
  gauge.initialize();
  return gauge;
}

void Host::remove(Gauge& gauge) {
  auto it = std::find_if(gauges_.begin(), gauges_.end(), [&](auto& g) { return g.get() == &gauge; });
  if (it == gauges_.end()) return;
  if ((*it)->installed()) (*it)->kill();
  gauges_.erase(it);
}

void Host::unload(Module& module) {
  for (size_t i = gauges_.size(); i-- > 0;)
    if (&gauges_[i]->module() == &module) remove(*gauges_[i]);
  auto it = std::find_if(modules_.begin(), modules_.end(), [&](auto& m) { return m.get() == &module; });
  if (it != modules_.end()) modules_.erase(it);  // module_deinit, then unload
}

void Host::fire_key_event(uint32_t id, uint32_t value) {
  key_events_.push_back({id, value});
  if (on_key_event) on_key_event(id, value);
}

}  // namespace host
