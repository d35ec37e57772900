// A small module for loader and lifecycle tests, built several ways:
//   FIXTURE_MOUSE        with a mouse list
//   FIXTURE_VARIABLES    with two standalone variables (tokens 7 and 8)
//   FIXTURE_MODULE_ID    Linkage id (default 0x13)
//   FIXTURE_VERSION      header version (default 0x262)
//   FIXTURE_TABLE_ID     ImportTable identifier (default 0x0F)
//   FIXTURE_NO_LINKAGE   export ImportTable only
// and, each breaking one thing the loader checks:
//   FIXTURE_NO_IMPORT_TABLE   export Linkage only
//   FIXTURE_NO_INIT           Linkage names no module_init
//   FIXTURE_NO_DEINIT         Linkage names no module_deinit
//   FIXTURE_HEADERS=n         Linkage lists n gauge headers (0 or 2; default 1)
//   FIXTURE_NO_NAME           the header names no gauge
//   FIXTURE_NO_ELEMENT_LIST   the header has no element list
//   FIXTURE_EMPTY_ELEMENT_LIST  its element list cell holds no root
//   FIXTURE_NEEDLE_ROOT       the root is a needle, not a static image
//   FIXTURE_NO_ROUTINE="kill" the header lacks that one of its seven routines
//   FIXTURE_RESOURCES=bad-bitmap|bad-magic|no-data
//                             a resource table whose bitmap 0x1000 is not a
//                             BMP, whose magic number is wrong, or whose entry
//                             has a size but no data
#include <string_view>

#include "frame/module.h"
#include "frame/native_resources.h"

#ifndef FIXTURE_MODULE_ID
#define FIXTURE_MODULE_ID 0x13
#endif
#ifndef FIXTURE_VERSION
#define FIXTURE_VERSION 0x262
#endif
#ifndef FIXTURE_TABLE_ID
#define FIXTURE_TABLE_ID 0x0F
#endif
#ifndef FIXTURE_HEADERS
#define FIXTURE_HEADERS 1
#endif
#ifndef FIXTURE_NO_ROUTINE
#define FIXTURE_NO_ROUTINE ""
#endif

extern GaugeHeader fixture_header;

#ifdef FIXTURE_NEEDLE_ROOT
[[maybe_unused]] static NeedleElement fixture_root = {
    .header = {.kind = kElementNeedle, .bitmap = 0x1000, .gauge = &fixture_header,
               .image_flags = kImageTransparent},
};
#else
[[maybe_unused]] static StaticElement fixture_root = {
    .header = {.kind = kElementStatic, .bitmap = 0x1000, .gauge = &fixture_header,
               .image_flags = kImageTransparent},
};
#endif
#ifdef FIXTURE_EMPTY_ELEMENT_LIST
[[maybe_unused]] static ElementHeader* fixture_list = nullptr;
#else
[[maybe_unused]] static ElementHeader* fixture_list = &fixture_root.header;
#endif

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

static const GaugeDefinition fixture_setup = {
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

// A standard routine, or null for the one FIXTURE_NO_ROUTINE names.
template <typename Routine>
constexpr Routine fixture_routine(std::string_view name, Routine routine) {
  return name == FIXTURE_NO_ROUTINE ? nullptr : routine;
}
using Standard = StandardRoutines<fixture_setup>;

GaugeHeader fixture_header = {
    .version = FIXTURE_VERSION,
#ifdef FIXTURE_NO_NAME
    .name = nullptr,
#else
    .name = "fixture",
#endif
#ifdef FIXTURE_NO_ELEMENT_LIST
    .element_list = nullptr,
#else
    .element_list = &fixture_list,
#endif
    .query_routine = fixture_routine("query", &Standard::query),
    .install_routine = fixture_routine("install", &Standard::install),
    .initialize_routine = fixture_routine("initialize", &Standard::initialize),
    .update_routine = fixture_routine("update", &Standard::update),
    .generate_routine = fixture_routine("generate", &Standard::generate),
    .draw_routine = fixture_routine("draw", &Standard::draw),
    .kill_routine = fixture_routine("kill", &Standard::kill),
    .design_width = 40,
};

#if FIXTURE_HEADERS == 2
// A second gauge sharing the first one's records.
static GaugeHeader fixture_second_header = {
    .version = FIXTURE_VERSION,
    .name = "fixture2",
    .element_list = &fixture_list,
    GAUGE_STANDARD_ROUTINES(fixture_setup),
    .design_width = 40,
};
#endif

#ifndef FIXTURE_NO_LINKAGE
GAUGE_EXPORT LinkageRecord Linkage;
LinkageRecord Linkage = {
    .module_id = FIXTURE_MODULE_ID,
#ifdef FIXTURE_NO_INIT
    .module_init = nullptr,
#else
    .module_init = &module_init,
#endif
#ifdef FIXTURE_NO_DEINIT
    .module_deinit = nullptr,
#else
    .module_deinit = &module_deinit,
#endif
#if FIXTURE_HEADERS == 0
    .gauges = {nullptr, nullptr},
#elif FIXTURE_HEADERS == 2
    .gauges = {&fixture_header, &fixture_second_header},
#else
    .gauges = {&fixture_header, nullptr},
#endif
};
#endif

#ifdef FIXTURE_NO_IMPORT_TABLE
// The routines' service calls still need it, but hidden like every symbol not
// marked for export.
ImportTableRecord ImportTable = {.panels = {FIXTURE_TABLE_ID, nullptr}, .end = {0, nullptr}};
#else
GAUGE_EXPORT ImportTableRecord ImportTable;
ImportTableRecord ImportTable = {.panels = {FIXTURE_TABLE_ID, nullptr}, .end = {0, nullptr}};
#endif

#ifdef FIXTURE_RESOURCES
// Text where the root's bitmap should be.
static const uint8_t fixture_not_a_bitmap[] = "this is not a bitmap";
constexpr std::string_view kFixtureResources = FIXTURE_RESOURCES;
static const NativeResource fixture_entries[] = {
    {0x1000, sizeof fixture_not_a_bitmap,
     kFixtureResources == "no-data" ? nullptr : fixture_not_a_bitmap},
};
GAUGE_EXPORT const NativeResourceTable GaugeResources = {
    kFixtureResources == "bad-magic" ? kNativeResourceMagic + 1 : kNativeResourceMagic, 1, fixture_entries};
#endif
