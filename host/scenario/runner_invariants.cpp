// Invariants: each module's own key events found first, then the elements
// and events checked after every step from `check invariants` on.
#include <algorithm>

#include "host/element_paths.h"
#include "host/scenario/runner.h"
#include "host/watch.h"

namespace scenario::detail {

// With `check invariants` anywhere in the script, the key events each module
// may fire are found first, in a host of their own, before the run loads
// anything (the probe's module state goes with its host).
void Runner::probe_own_events(const Step*& current) {
  auto check = std::find_if(script_.steps.begin(), script_.steps.end(),
                            [](const Step& s) { return s.op == Op::CheckInvariants; });
  if (check == script_.steps.end()) return;
  current = &*check;
  if (options_.own_key_events) {
    own_events_ = *options_.own_key_events;
    return;
  }
  std::vector<std::string> paths;
  for (const Step& step : script_.steps)
    if (step.op == Op::Module) paths.push_back(resolve(step.name));
  try {
    for (const host::panel::Layout& layout : layouts_)
      for (const host::panel::GaugePlacement& g : layout.gauges)
        paths.push_back(resolve_panel_module(options_, layout, g.module));
  } catch (const host::panel::PanelError& e) {
    throw BadInput{e.what()};
  }
  // Module code that fails in the probe ends the run at that line, before any ran.
  host::watch_scenario_step(script_.file + ":" + std::to_string(check->line));
  host::watch_doing("before the first line ran, as check invariants probed it for its own key events");
  for (const std::string& path : paths) {
    try {
      std::set<uint32_t> own = own_key_events(path);
      own_events_.insert(own.begin(), own.end());
    } catch (const host::LoadError& e) {
      host::watch_doing("");
      throw BadInput{e.what()};
    }
  }
  host::watch_doing("");
}

void Runner::start_invariants() {
  check_invariants_ = true;
  invariant_host_ = &key_events();
  invariant_mark_ = key_events().size();
}

void Runner::broken(const Violation& v) {
  result_.invariant = v.id;
  throw Failed{"invariant broken: " + v.message};
}

// After every step from `check invariants` on: the elements of every gauge
// placed so far, and the key events fired since the last check.
void Runner::invariants(const Step&) {
  std::vector<std::pair<host::Gauge*, std::string>> gauges;
  for (const auto& window : windows_)
    for (const host::panel::PlacedGauge& g : window->gauges()) gauges.push_back({g.gauge, g.name + ":"});
  if (gauge_)
    gauges.push_back({gauge_, ""});
  for (auto& [gauge, prefix] : gauges) {
    auto& paths = paths_[gauge];
    if (paths.empty())
      for (const host::ElementPath& p : host::element_paths(gauge->module(), gauge->root())) paths[p.element] = p.path;
    if (auto v = check_elements(*gauge, prefix, paths)) broken(*v);
  }
  if (invariant_host_ != &key_events()) {  // the panel's events, of which none was fired before
    invariant_host_ = &key_events();
    invariant_mark_ = 0;
  }
  const auto& events = key_events();
  for (; invariant_mark_ < events.size(); ++invariant_mark_)
    if (auto v = check_event(events[invariant_mark_], own_events_)) broken(*v);
}

}  // namespace scenario::detail
