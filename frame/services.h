// The host's panel service table, by entry number, and the module-side calls.
#pragma once
#include "frame/records.h"

// Entry numbers of the services the modules call.
enum ServiceIndex : unsigned {
  // Each number is a slot position in PanelServices, and the asserts below tie the two together.
  // Numbers skipped here, such as 30 and 35, are slots the modules never call.
  kServiceElementListQuery = 24,
  kServiceElementListInstall = 25,
  kServiceElementListInitialize = 26,
  kServiceElementListUpdate = 27,
  kServiceElementListGenerate = 28,
  kServiceElementListPlot = 29,
  kServiceElementListKill = 31,
  kServiceMouseListInstall = 32,
  kServiceMouseListRegister = 33,
  kServiceMouseListUnregister = 34,
  kServiceTriggerKeyEvent = 36,
  kServiceInitializeVar = 38,
  kServiceLookupVar = 40,
  kServiceTableSize = 64,
};

// A slot the modules never call; the host points every one at a reporter.
using UnservedRoutine = void(GAUGE_API*)();

// Every member is one pointer wide, so a member's place in the struct is its entry number. To
// start using an unserved slot, replace that slot in place and keep the count of pointers before
// and after it unchanged.
struct PanelServices {
  UnservedRoutine unserved_0[24];
  void(GAUGE_API* element_list_query)(ElementHeader* root);                          // 24
  void(GAUGE_API* element_list_install)(ElementHeader* root, uint32_t install_arg);  // 25
  void(GAUGE_API* element_list_initialize)(ElementHeader* root);                     // 26
  void(GAUGE_API* element_list_update)(ElementHeader* root);                         // 27
  void(GAUGE_API* element_list_generate)(ElementHeader* root, uint32_t generate_arg);  // 28
  void(GAUGE_API* element_list_plot)(ElementHeader* root);                           // 29
  // Holds slot 30 open; without it element_list_kill would move from entry 31 to 30 and a call
  // would reach the wrong host routine.
  UnservedRoutine unserved_30;
  void(GAUGE_API* element_list_kill)(ElementHeader* root);                           // 31
  // size points at two consecutive int32_t values, width then height; the standard install passes
  // the address of the root image's width.
  void(GAUGE_API* mouse_list_install)(MouseRect* list, GaugeHeader* gauge, int32_t* size);  // 32
  void(GAUGE_API* mouse_list_register)(MouseRect* list, GaugeHeader* gauge);         // 33
  void(GAUGE_API* mouse_list_unregister)(MouseRect* list, GaugeHeader* gauge);       // 34
  UnservedRoutine unserved_35;
  void(GAUGE_API* trigger_key_event)(uint32_t event_id, uint32_t value);             // 36
  UnservedRoutine unserved_37;
  void(GAUGE_API* initialize_var)(ModuleVar* var);                                   // 38
  UnservedRoutine unserved_39;
  void(GAUGE_API* lookup_var)(ModuleVar* var);                                       // 40
  // Fills slots 41 to 63, that is 64 - 41 = 23 pointers.
  UnservedRoutine unserved_41[kServiceTableSize - 41];
};

// Scaling by the pointer size lets one check serve both 32-bit and 64-bit builds: entry 31 must
// lie at byte 124 with 4-byte pointers and at byte 248 with 8-byte ones.
#define GAUGE_ASSERT_SERVICE(field, index) \
  static_assert(offsetof(PanelServices, field) == (index) * sizeof(void*), #field " entry")
GAUGE_ASSERT_SERVICE(element_list_query, kServiceElementListQuery);
GAUGE_ASSERT_SERVICE(element_list_install, kServiceElementListInstall);
GAUGE_ASSERT_SERVICE(element_list_initialize, kServiceElementListInitialize);
GAUGE_ASSERT_SERVICE(element_list_update, kServiceElementListUpdate);
GAUGE_ASSERT_SERVICE(element_list_generate, kServiceElementListGenerate);
GAUGE_ASSERT_SERVICE(element_list_plot, kServiceElementListPlot);
GAUGE_ASSERT_SERVICE(element_list_kill, kServiceElementListKill);
GAUGE_ASSERT_SERVICE(mouse_list_install, kServiceMouseListInstall);
GAUGE_ASSERT_SERVICE(mouse_list_register, kServiceMouseListRegister);
GAUGE_ASSERT_SERVICE(mouse_list_unregister, kServiceMouseListUnregister);
GAUGE_ASSERT_SERVICE(trigger_key_event, kServiceTriggerKeyEvent);
GAUGE_ASSERT_SERVICE(initialize_var, kServiceInitializeVar);
GAUGE_ASSERT_SERVICE(lookup_var, kServiceLookupVar);
// The offset checks stop at entry 40, so this one covers the length of the tail.
static_assert(sizeof(PanelServices) == kServiceTableSize * sizeof(void*), "service table size");
#undef GAUGE_ASSERT_SERVICE

#ifndef GAUGE_HOST_SIDE
// ---- module side ----------------------------------------------------------
// Each module exports its own ImportTable; every call re-reads the table address
// from it, so a host that replaces the table is followed at the next call.
extern "C" ImportTableRecord ImportTable;

// The volatile access forces a fresh load each time, so the compiler cannot reuse an address read
// for an earlier call. There is no null check: the host must have filled the table before any
// wrapper below runs.
inline PanelServices* panel_services() {
  return *static_cast<PanelServices* volatile*>(&ImportTable.panels.table);
}

// The wrappers share their names with the table's fields; the member access selects the host's
// pointer, so none of them calls itself.
inline void element_list_query(ElementHeader* root) { panel_services()->element_list_query(root); }
// For a static root this attaches the ImageInfo whose size mouse_list_install needs, so it has to
// run first.
inline void element_list_install(ElementHeader* root, uint32_t arg) {
  panel_services()->element_list_install(root, arg);
}
inline void element_list_initialize(ElementHeader* root) {
  panel_services()->element_list_initialize(root);
}
inline void element_list_update(ElementHeader* root) { panel_services()->element_list_update(root); }
inline void element_list_generate(ElementHeader* root, uint32_t arg) {
  panel_services()->element_list_generate(root, arg);
}
inline void element_list_plot(ElementHeader* root) { panel_services()->element_list_plot(root); }
// ImageInfo is valid only until this call, so the standard kill unregisters the mouse list before
// it.
inline void element_list_kill(ElementHeader* root) { panel_services()->element_list_kill(root); }
inline void mouse_list_install(MouseRect* list, GaugeHeader* gauge, int32_t* size) {
  panel_services()->mouse_list_install(list, gauge, size);
}
inline void mouse_list_register(MouseRect* list, GaugeHeader* gauge) {
  panel_services()->mouse_list_register(list, gauge);
}
inline void mouse_list_unregister(MouseRect* list, GaugeHeader* gauge) {
  panel_services()->mouse_list_unregister(list, gauge);
}
inline void trigger_key_event(uint32_t event_id, uint32_t value) {
  panel_services()->trigger_key_event(event_id, value);
}
// The standard initialize calls this once per standalone variable, in array order, after the
// element list is initialized.
inline void initialize_var(ModuleVar* var) { panel_services()->initialize_var(var); }
// Returns nothing; the current value is left in var->value.
inline void lookup_var(ModuleVar* var) { panel_services()->lookup_var(var); }
#endif
