// Hydraulic pressure gauge: one needle over a 0 to 4 dial, placed through three
// calibration points and kept within the dial by its callback.
#include <cmath>

#include "frame/module.h"

extern GaugeHeader hydpress_header;
static double GAUGE_API hydraulic_needle_cb(ModuleVar* source);

// ---- failures ---------------------------------------------------------------
// Empty: no failure affects the needle.
static FailureRecord hydraulic_failures[] = {end_of_failures()};

// ---- calibration ------------------------------------------------------------
static NonlinearityPoint hydraulic_calibration[] = {
    {.x = 51, .y = 200, .value = 0.0},
    {.x = 124, .y = 24, .value = 2.0},
    {.x = 197, .y = 200, .value = 4.0},
};

// ---- elements ---------------------------------------------------------------
static NeedleElement hydraulic_needle = {
    .header = {.kind = kElementNeedle,
               .bitmap = 0x2000,
               .position = {125, 126},
               .offset = {38, 7},
               .gauge = &hydpress_header,
               .failures = hydraulic_failures,
               .image_flags = kImageTransparent | kImageErase},
    .source = {.token = 150},
    .callback = hydraulic_needle_cb,
    .needle_ints = {51, 200},
    .calibration = hydraulic_calibration,
    .calibration_count = std::size(hydraulic_calibration),
};

static ElementHeader* hydraulic_dial_children[] = {&hydraulic_needle.header, nullptr};

static StaticElement hydraulic_dial = {
    .header = {.kind = kElementStatic,
               .bitmap = 0x1000,
               .gauge = &hydpress_header,
               .children = hydraulic_dial_children,
               .image_flags = kImageTransparent},
};

static ElementHeader* hydraulic_list = &hydraulic_dial.header;

// ---- mouse areas ------------------------------------------------------------
static MouseRect hydraulic_mouse_rects[] = {mouse_parent(0xA41B), mouse_end(), mouse_terminator()};

// ---- callbacks --------------------------------------------------------------
// Token 150 scaled to dial units (16384 is full scale) and kept within 0 to 4.
static double GAUGE_API hydraulic_needle_cb(ModuleVar* source) {
  double reading = source->value.number / 16384.0 * 4.0;
  if (reading > 4.0) return 4.0;
  if (reading < 0.0) return 0.0;
  if (std::isnan(reading)) return 0.0;  // a NaN passes both tests: rest on 0
  return reading;
}

// ---- gauge ------------------------------------------------------------------
static const GaugeDefinition hydpress_setup = {
    .header = &hydpress_header,
    .mouse_list = hydraulic_mouse_rects,
};

GaugeHeader hydpress_header = {
    .version = kGaugeHeaderVersion,
    .name = "hydpress",
    .element_list = &hydraulic_list,
    GAUGE_STANDARD_ROUTINES(hydpress_setup),
    .design_width = 250,
};

GAUGE_MODULE_EXPORTS(hydpress_header);
