// The lint fixture gauge: an element of every kind, failure lists and a mouse
// list, all of which pass lint. Built once clean and once for each planted
// fault, selected by one LINT_FAULT_* definition (tests/lint/CMakeLists.txt);
// each fault is the one thing that differs. With LINT_TEXT_CONTROL_BYTES its
// readout shows bytes no terminal should be handed raw; with LINT_FAULT_LARGE_TREE
// its tree holds more elements than the host walks.
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "frame/module.h"

extern GaugeHeader lint_header;
static double GAUGE_API lint_text_cb(double value);
static int32_t GAUGE_API lint_mouse_cb(MousePoint*, uint32_t) { return 0; }

// ---- failures ---------------------------------------------------------------
#ifdef LINT_FAULT_FAILURE_LIST
// Seventy records and no end record.
static FailureRecord lint_failures[70] = {
#define LINT_F10 {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}
    LINT_F10, LINT_F10, LINT_F10, LINT_F10, LINT_F10, LINT_F10, LINT_F10};
#else
static FailureRecord lint_failures[] = {freeze_on_failure(1), blank_on_failure(11), end_of_failures()};
#endif
static FailureRecord lint_card_failures[] = {freeze_on_failure(16), end_of_failures()};

// ---- calibration ------------------------------------------------------------
// Unused by the fixture whose table starts one byte into an array.
[[maybe_unused]] static NonlinearityPoint lint_calibration[] = {
    {.x = 20, .y = 80, .value = 0.0},
#if defined(LINT_FAULT_CALIBRATION_ORDER)
    {.x = 70, .y = 10, .value = 3.0},
#else
    {.x = 70, .y = 10, .value = 1.0},
#endif
    {.x = 120, .y = 80, .value = 2.0},
};
#if defined(LINT_FAULT_CALIBRATION_ONE_POINT)
constexpr uint32_t kLintCalibrationCount = 1;
#else
constexpr uint32_t kLintCalibrationCount = 3;
#endif

#ifdef LINT_FAULT_POINTER
// A table that starts one byte into an array: no aligned record of the module.
static unsigned char lint_bytes[128];
static NonlinearityPoint* const lint_table = reinterpret_cast<NonlinearityPoint*>(lint_bytes + 1);
#else
static NonlinearityPoint* const lint_table = lint_calibration;
#endif

// ---- elements ---------------------------------------------------------------
static NeedleElement lint_needle = {
    .header = {.kind = kElementNeedle, .bitmap = 0x200, .position = {70, 80}, .offset = {5, 3},
               .gauge = &lint_header, .failures = lint_failures,
#ifdef LINT_FAULT_FLAGS
               .image_flags = kImageTransparent | 0x80000000u},
#else
               .image_flags = kImageTransparent | kImageErase},
#endif
    .source = {.token = 1},
    .calibration = lint_table,
    .calibration_count = kLintCalibrationCount,
};

static StringElement lint_text = string_element(
    {.text_colour = 0x00FFFFFF, .background_colour = 0, .highlight_colour = 0x0000FFFF,
     .font_face = "Courier New", .char_count = 5},
    {.header = {.position = {80, 60}, .gauge = &lint_header, .image_flags = kImageBright},
     .sources = {{.token = 2}},
     .callback = lint_text_cb,
#ifdef LINT_FAULT_STRING_BOX
     .box_width = 4,
     .box_height = 3});
#else
     .box_width = 50,
     .box_height = 16});
#endif

static SliderElement lint_slider = {
#ifdef LINT_FAULT_BITMAP
    .header = {.kind = kElementSlider, .bitmap = 0x800, .position = {10, 60}, .gauge = &lint_header,
#else
    .header = {.kind = kElementSlider, .bitmap = 0x300, .position = {10, 60}, .gauge = &lint_header,
#endif
               .image_flags = kImageTransparent},
    .y_source = {.token = 3},
    .y_scale = -1.0,
};
static IconElement lint_icon = {
    .header = {.kind = kElementIcon, .bitmap = 0x400, .position = {100, 2}, .gauge = &lint_header,
               .image_flags = kImageTransparent},
    .source = {.token = 4},
    .switch_type = 3,
#ifdef LINT_FAULT_ICON_FRAME
    .frame_count = 3,  // frame 2 would be 0x406
#else
    .frame_count = 2,
#endif
};

static StaticElement lint_marker = {
#ifdef LINT_FAULT_KIND
    .header = {.kind = kElementMovingImage, .bitmap = 0x300, .position = {2, 2}, .gauge = &lint_header},
#else
    .header = {.kind = kElementStatic, .bitmap = 0x300, .position = {2, 2}, .gauge = &lint_header},
#endif
};

#if defined(LINT_FAULT_CHILDREN)
// The card's children without their null: an unrelated word follows them.
static struct {
  ElementHeader* entries[2];
  uintptr_t after[2];
} lint_card_children = {{&lint_needle.header, &lint_marker.header}, {uintptr_t(0x5A5A5A5A), 0}};
#define LINT_CARD_CHILDREN lint_card_children.entries
#elif defined(LINT_FAULT_TREE)
static ElementHeader* lint_card_children[] = {&lint_needle.header, &lint_marker.header, &lint_marker.header,
                                              nullptr};
#define LINT_CARD_CHILDREN lint_card_children
#else
static ElementHeader* lint_card_children[] = {&lint_needle.header, &lint_marker.header, nullptr};
#define LINT_CARD_CHILDREN lint_card_children
#endif

static SpriteElement lint_card = {
#ifdef LINT_FAULT_MASK
    .header = {.kind = kElementSprite, .bitmap = 0x700, .position = {0, 0}, .offset = {32, 32},
#else
    .header = {.kind = kElementSprite, .bitmap = 0x500, .position = {0, 0}, .offset = {32, 32},
#endif
               .gauge = &lint_header, .children = LINT_CARD_CHILDREN, .failures = lint_card_failures,
               .image_flags = kImageTransparent},
    .rotation_source = {.token = 5},
    .rotation_scale = 1.0,
    .texture_scale_x = 2.0f,
    .texture_scale_y = 2.0f,
};

#ifdef LINT_FAULT_LARGE_TREE
// More elements than the host walks: five parents of 250 markers each below the root.
constexpr size_t kLintManyLists = 5, kLintManyEach = 250;
static std::array<StaticElement, kLintManyLists * kLintManyEach> lint_many = [] {
  std::array<StaticElement, kLintManyLists * kLintManyEach> all{};
  for (StaticElement& e : all)
    e.header = {.kind = kElementStatic, .bitmap = 0x300, .position = {2, 2}, .gauge = &lint_header};
  return all;
}();
static std::array<std::array<ElementHeader*, kLintManyEach + 1>, kLintManyLists> lint_many_lists = [] {
  std::array<std::array<ElementHeader*, kLintManyEach + 1>, kLintManyLists> lists{};
  for (size_t l = 0; l < kLintManyLists; ++l)
    for (size_t i = 0; i < kLintManyEach; ++i) lists[l][i] = &lint_many[l * kLintManyEach + i].header;
  return lists;
}();
static std::array<StaticElement, kLintManyLists> lint_many_parents = [] {
  std::array<StaticElement, kLintManyLists> parents{};
  for (size_t l = 0; l < kLintManyLists; ++l)
    parents[l].header = {.kind = kElementStatic, .bitmap = 0x300, .position = {2, 2}, .gauge = &lint_header,
                         .children = lint_many_lists[l].data()};
  return parents;
}();
#define LINT_MANY                                                                                  \
  &lint_many_parents[0].header, &lint_many_parents[1].header, &lint_many_parents[2].header,         \
      &lint_many_parents[3].header, &lint_many_parents[4].header,
#else
#define LINT_MANY
#endif

static ElementHeader* lint_root_children[] = {&lint_card.header, &lint_slider.header, &lint_icon.header,
                                              &lint_text.header, LINT_MANY nullptr};

static StaticElement lint_root = {
    .header = {.kind = kElementStatic, .bitmap = 0x100, .gauge = &lint_header, .children = lint_root_children,
               .image_flags = kImageTransparent},
};
static ElementHeader* lint_list = &lint_root.header;

// ---- mouse areas ------------------------------------------------------------
#if defined(LINT_FAULT_MOUSE_OVERLAP)
constexpr MouseBox kLintSecondBox = {30, 0, 40, 40};
#elif defined(LINT_FAULT_MOUSE_SIZE)
constexpr MouseBox kLintSecondBox = {40, 0, 0, 40};
#elif defined(LINT_FAULT_MOUSE_OUTSIDE)
constexpr MouseBox kLintSecondBox = {120, 90, 30, 20};
#else
constexpr MouseBox kLintSecondBox = {40, 0, 40, 40};
#endif

#ifdef LINT_FAULT_MOUSE_UNTERMINATED
// The children and then a record that is no end record.
static struct {
  MouseRect records[4];
} lint_mouse = {{
    mouse_parent(0x1234),
    {.kind = kMouseChild, .box = {0, 0, 40, 40}, .cursor = 5, .mouse_flags = kMouseLeftSingle, .event_id = 65908},
    {.kind = kMouseChild, .box = kLintSecondBox, .cursor = 5, .mouse_flags = kMouseLeftDrag,
     .callback = lint_mouse_cb},
    {.kind = 7, .cursor = -1},
}};
#define LINT_MOUSE lint_mouse.records
#else
static MouseRect lint_mouse[] = {
    mouse_parent(0x1234),
    {.kind = kMouseChild, .box = {0, 0, 40, 40}, .cursor = 5, .mouse_flags = kMouseLeftSingle, .event_id = 65908},
    {.kind = kMouseChild, .box = kLintSecondBox, .cursor = 5, .mouse_flags = kMouseLeftDrag,
#ifdef LINT_FAULT_MOUSE_EVENT_AND_CALLBACK
     .event_id = 65820,
#endif
     .callback = lint_mouse_cb},
    mouse_end(),
    mouse_terminator(),
};
#define LINT_MOUSE lint_mouse
#endif

// ---- callbacks --------------------------------------------------------------
static double GAUGE_API lint_text_cb(double value) {
#ifdef LINT_TEXT_CONTROL_BYTES
  // Two control characters, a byte beyond ASCII, a quote and a backslash.
  if (lint_text.text) std::memcpy(lint_text.text, "\x01\x1B\xB0\"\\", 6);
#else
  if (lint_text.text) std::snprintf(lint_text.text, 6, "%5d", std::isfinite(value) ? int(std::fmod(value, 1e4)) : 0);
#endif
  return value;
}

// ---- gauge ------------------------------------------------------------------
static const GaugeDefinition lint_setup = {.header = &lint_header, .mouse_list = LINT_MOUSE};

GaugeHeader lint_header = {
    .version = kGaugeHeaderVersion,
#ifdef LINT_FAULT_HEADER_NAME
    // A name pointer into no record of the module: the loader refuses the file.
    .name = reinterpret_cast<const char*>(uintptr_t(0x5A5A5A5A)),
#else
    .name = "lintfixture",
#endif
    .element_list = &lint_list,
    GAUGE_STANDARD_ROUTINES(lint_setup),
#ifdef LINT_FAULT_DESIGN_WIDTH
    .design_width = 0,
#else
    .design_width = 140,
#endif
};

#ifdef LINT_CRASH_ON_UNLOAD
// Unloading the module crashes: a library destructor, run as lint closes it.
__attribute__((destructor)) static void crash_on_unload() { std::raise(SIGSEGV); }
#endif

GAUGE_MODULE_EXPORTS(lint_header);
