// The standard gauge routines, written once and instantiated per module, and the
// module's two exported records. A gauge states only what differs in a GaugeDefinition.
#pragma once
#include <iterator>

#include "frame/record_helpers.h"
#include "frame/services.h"

struct GaugeDefinition {
  GaugeHeader* header;            // the gauge's own header
  MouseRect* mouse_list;          // null: the gauge makes no mouse-list calls
  ModuleVar* const* variables;    // standalone variables, in initialize order
  size_t variable_count;
  // Extra steps (null for every gauge but the engine start panel).
  void (*after_element_install)();  // between element install and mouse install
  void (*after_element_update)();   // after element_list_update
  void (*before_element_kill)();    // between mouse unregister and element kill
};

template <const GaugeDefinition& Definition>
struct StandardRoutines {
  static ElementHeader* root() { return *Definition.header->element_list; }

  static void GAUGE_API query() { element_list_query(root()); }

  static void GAUGE_API install(uint32_t install_arg) {
    element_list_install(root(), install_arg);
    if (Definition.after_element_install) Definition.after_element_install();
    if (Definition.mouse_list) {
      // The root's ImageInfo is attached by element_list_install; its width is
      // followed by its height.
      ImageInfo* image = reinterpret_cast<StaticElement*>(root())->image;
      mouse_list_install(Definition.mouse_list, Definition.header, &image->width);
      mouse_list_register(Definition.mouse_list, Definition.header);
    }
  }

  static void GAUGE_API initialize() {
    element_list_initialize(root());
    for (size_t i = 0; i < Definition.variable_count; ++i) initialize_var(Definition.variables[i]);
  }

  static void GAUGE_API update() {
    element_list_update(root());
    if (Definition.after_element_update) Definition.after_element_update();
  }

  static void GAUGE_API generate(uint32_t generate_arg) { element_list_generate(root(), generate_arg); }

  static void GAUGE_API draw() { element_list_plot(root()); }

  static void GAUGE_API kill() {
    if (Definition.mouse_list) mouse_list_unregister(Definition.mouse_list, Definition.header);
    if (Definition.before_element_kill) Definition.before_element_kill();
    element_list_kill(root());
  }
};

// Designated initialisers for the seven routine fields of a GaugeHeader.
#define GAUGE_STANDARD_ROUTINES(setup)                                  \
  .query_routine = &StandardRoutines<setup>::query,                     \
  .install_routine = &StandardRoutines<setup>::install,                 \
  .initialize_routine = &StandardRoutines<setup>::initialize,           \
  .update_routine = &StandardRoutines<setup>::update,                   \
  .generate_routine = &StandardRoutines<setup>::generate,               \
  .draw_routine = &StandardRoutines<setup>::draw,                       \
  .kill_routine = &StandardRoutines<setup>::kill

// Module-level routines; they do nothing (frame/module.cpp).
extern "C" void GAUGE_API module_init();
extern "C" void GAUGE_API module_deinit();

// Defines the module's exports: Linkage, naming the one gauge header, and
// ImportTable, where the host leaves its service table.
#define GAUGE_MODULE_EXPORTS(gauge_header)                                       \
  GAUGE_EXPORT LinkageRecord Linkage;                                            \
  LinkageRecord Linkage = {                                                      \
      .module_id = kLinkageModuleId,                                             \
      .module_init = &module_init,                                               \
      .module_deinit = &module_deinit,                                           \
      .gauges = {&(gauge_header), nullptr},                                      \
  };                                                                             \
  GAUGE_EXPORT ImportTableRecord ImportTable;                                    \
  ImportTableRecord ImportTable = {                                              \
      .panels = {kPanelServicesTableId},                                         \
  }
