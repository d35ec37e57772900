// Yoke toggle button: a 19 x 19 push button showing a control yoke. A press
// makes the host fire key event 65908 from the button's mouse area; the module
// has no callbacks, no variables and no logic of its own.
#include "frame/key_events.h"
#include "frame/module.h"

extern GaugeHeader yoke_header;

// ---- elements ---------------------------------------------------------------
static StaticElement yoke_button = {
    .header = {.kind = kElementStatic,
               .bitmap = 0x1000,
               .gauge = &yoke_header,
               .image_flags = kImageTransparent},
};

static ElementHeader* yoke_list = &yoke_button.header;

// ---- mouse areas ------------------------------------------------------------
static MouseRect yoke_mouse_rects[] = {
    mouse_parent(0x98CC),
    {.kind = kMouseChild,
     .box = {0, 0, 19, 19},
     .cursor = 5,
     .mouse_flags = kMouseLeftSingle,
     .event_id = kEventYokeToggle},
    mouse_end(),
    mouse_terminator(),
};

// ---- gauge ------------------------------------------------------------------
static const GaugeDefinition yoke_setup = {
    .header = &yoke_header,
    .mouse_list = yoke_mouse_rects,
};

GaugeHeader yoke_header = {
    .version = kGaugeHeaderVersion,
    .name = "yoketogglee",
    .element_list = &yoke_list,
    GAUGE_STANDARD_ROUTINES(yoke_setup),
    .design_width = 19,
};

GAUGE_MODULE_EXPORTS(yoke_header);
