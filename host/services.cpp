// The thirteen panel services. Element and mouse list calls find their gauge
// by the root element or header they name; variable and key event calls go to
// the host whose routine or callback is running (Host::Scope).
#include "host/services.h"

#include <string>
#include <utility>

#include "host/gauge.h"
#include "host/host.h"

namespace host {
namespace {

// Kept out of line so that building and appending an entry adds no code to log_call, which the
// services run on entry. The entry holds the addresses it was given, not the records behind them.
[[gnu::noinline]] void record_call(Host& host, const char* service, const void* arg, uint32_t number,
                                   const void* second) {
  host.service_log().push_back({service, arg, number, second, Host::current_gauge()});
}
// A test of the running host's flag when nobody listens: calls come every frame.
inline void log_call(const char* service, const void* arg, uint32_t number, const void* second = nullptr) {
  Host* host = Host::current();
  // With no host running nothing is logged, but the service still goes on: the element and mouse
  // list calls find their gauge without Host::current().
  if (host && host->log_services) [[unlikely]] record_call(*host, service, arg, number, second);
}

// Element and mouse list calls go to the gauge whose records they name.
Gauge* gauge_of(ElementHeader* root) { return root ? Host::gauge_for(root) : nullptr; }
// The record's type picks the lookup. A null root or header gives no gauge, and the service then
// does nothing beyond its log entry.
Gauge* gauge_of(GaugeHeader* header) { return header ? Host::gauge_for(header) : nullptr; }

void GAUGE_API element_list_query(ElementHeader* root) {
  log_call("element_list_query", root, 0);  // nothing to report back
}
// Logging comes before the lookup, here and in the services below, so a call that finds no gauge
// still shows in the log.
void GAUGE_API element_list_install(ElementHeader* root, uint32_t arg) {
  log_call("element_list_install", root, arg);
  if (Gauge* g = gauge_of(root)) g->service_install(root, arg);
}
void GAUGE_API element_list_initialize(ElementHeader* root) {
  log_call("element_list_initialize", root, 0);
  if (Gauge* g = gauge_of(root)) g->service_initialize(root);
}
void GAUGE_API element_list_update(ElementHeader* root) {
  log_call("element_list_update", root, 0);
  if (Gauge* g = gauge_of(root)) g->service_update(root);
}
void GAUGE_API element_list_generate(ElementHeader* root, uint32_t arg) {
  log_call("element_list_generate", root, arg);
  if (Gauge* g = gauge_of(root)) g->service_generate(root, arg);
}
void GAUGE_API element_list_plot(ElementHeader* root) {
  log_call("element_list_plot", root, 0);
  if (Gauge* g = gauge_of(root)) g->service_plot(root);
}
void GAUGE_API element_list_kill(ElementHeader* root) {
  log_call("element_list_kill", root, 0);
  if (Gauge* g = gauge_of(root)) g->service_kill(root);
}
// The gauge is found by the header, while the log entry carries the list and the size pointer.
void GAUGE_API mouse_list_install(MouseRect* list, GaugeHeader* header, int32_t* size) {
  log_call("mouse_list_install", list, 0, size);
  if (Gauge* g = gauge_of(header)) g->mouse().install(list, header, size);
}
void GAUGE_API mouse_list_register(MouseRect* list, GaugeHeader* header) {
  log_call("mouse_list_register", list, 0);
  if (Gauge* g = gauge_of(header)) g->mouse().register_list(list);
}
void GAUGE_API mouse_list_unregister(MouseRect* list, GaugeHeader* header) {
  log_call("mouse_list_unregister", list, 0);
  if (Gauge* g = gauge_of(header)) g->mouse().unregister_list(list);
}
// The log entry holds the event id but not its value. Outside a running host the event is dropped.
void GAUGE_API trigger_key_event(uint32_t event_id, uint32_t value) {
  log_call("trigger_key_event", nullptr, event_id);
  if (Host* host = Host::current()) host->fire_key_event(event_id, value);
}
// The token's null test sits in the argument because arguments are evaluated even when logging is
// off. A null var is logged with token 0, then ignored.
void GAUGE_API initialize_var(ModuleVar* var) {
  log_call("initialize_var", var, var ? var->token : 0);
  if (!var) return;
  if (Host* host = Host::current()) host->variables().bind(*var);
}
void GAUGE_API lookup_var(ModuleVar* var) {
  log_call("lookup_var", var, var ? var->token : 0);
  if (!var) return;
  if (Host* host = Host::current()) host->variables().refresh(*var);
}

// Every slot the modules never call points at its own reporter, so the log
// names the entry.
template <unsigned N>
void GAUGE_API unserved() {
  // The entry number is a template argument because the routine receives nothing that tells which
  // slot was called. Unlike log_call, this records whether or not log_services is set.
  if (Host* host = Host::current())
    host->unserved_calls().push_back("unserved service entry " + std::to_string(N) + " called");
}

// Expands to one assignment per index, so that a reporter's number equals its table entry:
// fill<41> puts unserved<41> in slots[0] and unserved<42> in slots[1].
template <unsigned First, unsigned... I>
constexpr void fill(UnservedRoutine* slots, std::integer_sequence<unsigned, I...>) {
  ((slots[I] = &unserved<First + I>), ...);
}

// The reporters cover entries 0 to 23, 30, 35, 37, 39, and 41 to kServiceTableSize - 1. That
// leaves 24 to 29, 31 to 34, 36, 38 and 40: thirteen, as many as the services assigned by name.
PanelServices make_table() {
  PanelServices t{};
  fill<0>(t.unserved_0, std::make_integer_sequence<unsigned, 24>{});
  t.unserved_30 = &unserved<30>;
  t.unserved_35 = &unserved<35>;
  t.unserved_37 = &unserved<37>;
  t.unserved_39 = &unserved<39>;
  fill<41>(t.unserved_41, std::make_integer_sequence<unsigned, kServiceTableSize - 41>{});
  t.element_list_query = &element_list_query;
  t.element_list_install = &element_list_install;
  t.element_list_initialize = &element_list_initialize;
  t.element_list_update = &element_list_update;
  t.element_list_generate = &element_list_generate;
  t.element_list_plot = &element_list_plot;
  t.element_list_kill = &element_list_kill;
  t.mouse_list_install = &mouse_list_install;
  t.mouse_list_register = &mouse_list_register;
  t.mouse_list_unregister = &mouse_list_unregister;
  t.trigger_key_event = &trigger_key_event;
  t.initialize_var = &initialize_var;
  t.lookup_var = &lookup_var;
  return t;
}

}  // namespace

// Built on the first call and shared from then on, so a change made through the returned pointer
// reaches every holder of it.
PanelServices* panel_services_table() {
  static PanelServices table = make_table();
  return &table;
}

}  // namespace host
