// A small module for loader and lifecycle tests, built several ways:
//   FIXTURE_MOUSE        with a mouse list
//   FIXTURE_VARIABLES    with two standalone variables (tokens 7 and 8)
//   FIXTURE_MODULE_ID    Linkage id (default 0x13)
//   FIXTURE_VERSION      header version (default 0x262)
//   FIXTURE_TABLE_ID     ImportTable identifier (default 0x0F)
//   FIXTURE_NO_LINKAGE   export ImportTable only
#include "frame/module.h"

#ifndef FIXTURE_MODULE_ID
#define FIXTURE_MODULE_ID 0x13
#endif
#ifndef FIXTURE_VERSION
#define FIXTURE_VERSION 0x262
#endif
#ifndef FIXTURE_TABLE_ID
#define FIXTURE_TABLE_ID 0x0F
#endif

extern GaugeHeader fixture_header;

static StaticElement fixture_root = {
    .header = {.kind = kElementStatic, .bitmap = 0x1000, .gauge = &fixture_header,
               .image_flags = kImageTransparent},
};
static ElementHeader* fixture_list = &fixture_root.header;

#ifdef FIXTURE_MOUSE
static MouseRect fixture_mouse[] = {
    {.kind = kMouseParent, .cursor = -1},
    {.kind = kMouseEnd, .cursor = -1},
    {.kind = kMouseTerminator, .cursor = -1},
};
#endif

#ifdef FIXTURE_VARIABLES
static ModuleVar fixture_var_a = {.token = 7};
static ModuleVar fixture_var_b = {.token = 8};
static ModuleVar* const fixture_vars[] = {&fixture_var_a, &fixture_var_b};
#endif

static const GaugeSetup fixture_setup = {
    .header = &fixture_header,
#ifdef FIXTURE_MOUSE
    .mouse_list = fixture_mouse,
#else
    .mouse_list = nullptr,
#endif
#ifdef FIXTURE_VARIABLES
    .variables = fixture_vars,
    .variable_count = 2,
#endif
};

GaugeHeader fixture_header = {
    .version = FIXTURE_VERSION,
    .name = "fixture",
    .element_list = &fixture_list,
    GAUGE_STANDARD_ROUTINES(fixture_setup),
    .design_width = 40,
};

#ifdef FIXTURE_NO_LINKAGE
GAUGE_EXPORT ImportTableRecord ImportTable;
ImportTableRecord ImportTable = {.panels = {FIXTURE_TABLE_ID, nullptr}, .end = {0, nullptr}};
#else
GAUGE_EXPORT LinkageRecord Linkage;
LinkageRecord Linkage = {
    .module_id = FIXTURE_MODULE_ID,
    .module_init = &module_init,
    .module_deinit = &module_deinit,
    .gauges = {&fixture_header, nullptr},
};
GAUGE_EXPORT ImportTableRecord ImportTable;
ImportTableRecord ImportTable = {.panels = {FIXTURE_TABLE_ID, nullptr}, .end = {0, nullptr}};
#endif
