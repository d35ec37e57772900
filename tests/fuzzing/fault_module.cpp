// Fixture gauges with planted faults for the fuzzer and the invariants.
//
// FUZZ_OVERRUN: a three-character readout of token 7 whose callback writes
// into five bytes, one more than the host gives it: a value of 1000 or more
// (or -100 or less) puts its NUL past the buffer.
//
// FUZZ_EVENTS: two mouse areas. The left one sends lever event 65820 with
// 16384 + y, beyond the lever's range; the right one sends 65821 with 100,
// but key event 7777 once token 8 exceeds 100, an event the probe never sees.
#include <cmath>
#include <cstdio>

#include "frame/module.h"

extern GaugeHeader fault_header;
static double GAUGE_API fault_text_cb(double value);

static StringElement fault_text = string_element(
    {.text_colour = 0x00FFFFFF, .background_colour = 0, .highlight_colour = 0, .font_face = "Arial", .char_count = 3},
    {.header = {.position = {20, 12}, .gauge = &fault_header},
     .sources = {{.token = 7}},
     .callback = fault_text_cb,
     .box_width = 40,
     .box_height = 16});

static ElementHeader* fault_children[] = {&fault_text.header, nullptr};
static StaticElement fault_face = {
    .header = {.kind = kElementStatic, .bitmap = 0x100, .gauge = &fault_header, .children = fault_children},
};
static ElementHeader* fault_list = &fault_face.header;

static double GAUGE_API fault_text_cb(double value) {
  if (!fault_text.text) return value;
  long v = std::isfinite(value) ? std::lround(std::fmax(std::fmin(value, 9999.0), -999.0)) : 0;
#ifdef FUZZ_OVERRUN
  std::snprintf(fault_text.text, 5, "%ld", v);  // the planted fault: the buffer holds 4
#else
  std::snprintf(fault_text.text, 4, "%ld", v);
#endif
  return value;
}

#ifdef FUZZ_EVENTS
static ModuleVar fault_switch_var = {.token = 8};
static ModuleVar* const fault_variables[] = {&fault_switch_var};

static int32_t GAUGE_API fault_left_cb(MousePoint* point, uint32_t) {
  trigger_key_event(65820, uint32_t(16384 + point->y));
  return 0;
}
static int32_t GAUGE_API fault_right_cb(MousePoint*, uint32_t) {
  lookup_var(&fault_switch_var);
  if (fault_switch_var.value.number > 100)
    trigger_key_event(7777, 0);
  else
    trigger_key_event(65821, 100);
  return 0;
}
static MouseRect fault_mouse[] = {
    mouse_parent(),
    {.kind = kMouseChild, .box = {0, 0, 40, 40}, .cursor = 5, .mouse_flags = kMouseLeftSingle, .callback = fault_left_cb},
    {.kind = kMouseChild, .box = {40, 0, 40, 40}, .cursor = 5, .mouse_flags = kMouseLeftSingle, .callback = fault_right_cb},
    mouse_end(),
    mouse_terminator(),
};
static const GaugeDefinition fault_setup = {.header = &fault_header,
                                       .mouse_list = fault_mouse,
                                       .variables = fault_variables,
                                       .variable_count = 1};
#else
static const GaugeDefinition fault_setup = {.header = &fault_header};
#endif

GaugeHeader fault_header = {
    .version = kGaugeHeaderVersion,
    .name = "fuzzfault",
    .element_list = &fault_list,
    GAUGE_STANDARD_ROUTINES(fault_setup),
    .design_width = 80,
};

GAUGE_MODULE_EXPORTS(fault_header);
