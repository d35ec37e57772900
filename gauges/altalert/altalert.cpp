// Altitude alert light: a two-frame lamp lit while the watched value (token 74)
// lies between 100 and 700 units away from the reference (token 109).
#include "frame/module.h"

extern GaugeHeader altalert_header;
static double GAUGE_API alert_lamp_cb(ModuleVar* source);

// ---- failures ---------------------------------------------------------------
static FailureRecord alert_failures[] = {blank_on_failure(1), end_of_failures()};

// ---- module variables -------------------------------------------------------
static ModuleVar alert_reference = {.token = 109};

// ---- elements ---------------------------------------------------------------
// Frames 0x2000 (dark) and 0x2003 (lit), chosen by the callback's 0.0 or 1.0
// (switch type 0: the frame is value times scale).
static IconElement alert_lamp = {
    .header = {.kind = kElementIcon,
               .bitmap = 0x2000,
               .gauge = &altalert_header,
               .failures = alert_failures,
               .image_flags = kImageTransparent | kImageErase | kImageBright},
    .source = {.token = 74},
    .callback = alert_lamp_cb,
    .scale = 1.0,
    .frame_count = 2,
};

static ElementHeader* alert_face_children[] = {&alert_lamp.header, nullptr};

static StaticElement alert_face = {
    .header = {.kind = kElementStatic,
               .bitmap = 0x1000,
               .gauge = &altalert_header,
               .children = alert_face_children,
               .failures = alert_failures,
               .image_flags = kImageTransparent},
};

static ElementHeader* alert_list = &alert_face.header;

// ---- callbacks --------------------------------------------------------------
static double alert_inner_threshold = 100.0;
static double alert_outer_threshold = 700.0;

// Lit in the two bands and (R+100, R+700]; every band is open
// below and closed above, so V exactly 700 below R is dark. A NaN on either
// side fails every test and leaves the lamp dark.
static double GAUGE_API alert_lamp_cb(ModuleVar* source) {
  lookup_var(&alert_reference);
  double reference = alert_reference.value.number;
  double watched = source->value.number;
  if (watched > reference - alert_outer_threshold && watched <= reference - alert_inner_threshold)
    return 1.0;
  if (watched > reference + alert_inner_threshold && watched <= reference + alert_outer_threshold)
    return 1.0;
  return 0.0;
}

// ---- gauge ------------------------------------------------------------------
static ModuleVar* alert_variables[] = {&alert_reference};

static const GaugeDefinition altalert_setup = {
    .header = &altalert_header,
    .variables = alert_variables,
    .variable_count = std::size(alert_variables),
};

GaugeHeader altalert_header = {
    .version = kGaugeHeaderVersion,
    .name = "KWLP_ALTALERT",
    .element_list = &alert_list,
    GAUGE_STANDARD_ROUTINES(altalert_setup),
    .design_width = 100,
};

GAUGE_MODULE_EXPORTS(altalert_header);
