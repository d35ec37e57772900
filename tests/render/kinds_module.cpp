// A test module with one element of every kind, driven straight by tokens:
//   token 1  needle angle (degrees)        token 4  icon, switch type 0 (value*2+1)
//   token 2  slider x (scale 0.5)          token 5  icon, switch type 3
//   token 3  slider y (scale -1.0)         token 6  sprite rotation
//   token 7  string value (callback prints it as an integer, 3 characters)
//   token 8  calibrated needle turning counter-clockwise across the seam at
//            180 degrees (values 0 to 40; held below and above)
//   token 46 icon, switch type 3, whose callback reads the source as the
//            32-bit flag word it is
// plus a hidden parent with a visible child, failure keys 70 (action 0) and 71
// (action 2), and a bright element for night lighting.
#include <cmath>
#include <cstdio>

#include "frame/module.h"

extern GaugeHeader kinds_header;
double GAUGE_API kinds_text_cb(double value);
double GAUGE_API kinds_flags_cb(ModuleVar* source);

// ---- failures ---------------------------------------------------------------
static FailureRecord kinds_freeze[] = {{.key = 70, .action = 0}, {.key = 0}};
static FailureRecord kinds_blank[] = {{.key = 71, .action = 2}, {.key = 0}};

// ---- elements ---------------------------------------------------------------
static NeedleElement kinds_needle = {
    .header = {.kind = kElementNeedle, .bitmap = 0x200, .position = {60, 40}, .offset = {5, 3},
               .gauge = &kinds_header, .failures = kinds_freeze, .image_flags = kImageTransparent},
    .source = {.token = 1},
};

static SliderElement kinds_slider = {
    .header = {.kind = kElementSlider, .bitmap = 0x300, .position = {10, 60},
               .gauge = &kinds_header, .failures = kinds_blank,
               .image_flags = kImageTransparent | kImageBright},
    .x_source = {.token = 2},
    .x_scale = 0.5,
    .y_source = {.token = 3},
    .y_scale = -1.0,
};

static IconElement kinds_icon_scaled = {
    .header = {.kind = kElementIcon, .bitmap = 0x400, .position = {100, 2}, .gauge = &kinds_header,
               .image_flags = kImageTransparent},
    .source = {.token = 4},
    .switch_type = 0,
    .scale = 2.0,
    .icon_offset = 1,
    .frame_count = 4,
};

static IconElement kinds_icon_frame = {
    .header = {.kind = kElementIcon, .bitmap = 0x400, .position = {100, 20}, .gauge = &kinds_header,
               .image_flags = kImageTransparent},
    .source = {.token = 5},
    .switch_type = 3,
    .scale = 0.0,
    .frame_count = 4,
};

static SpriteElement kinds_card = {
    .header = {.kind = kElementSprite, .bitmap = 0x500, .position = {0, 0}, .offset = {32, 32},
               .gauge = &kinds_header, .image_flags = kImageTransparent},
    .rotation_source = {.token = 6},
    .rotation_scale = 1.0,
    .texture_scale_x = 2.0f,
    .texture_scale_y = 2.0f,
};

static StringElement kinds_text = {
    .header = {.kind = kElementString, .bitmap = kNoBitmap, .position = {70, 80},
               .gauge = &kinds_header, .image_flags = 0},
    .sources = {{.token = 7}, {.token = 0}, {.token = 0}},
    .callback = kinds_text_cb,
    .box_width = 40,
    .box_height = 16,
    .text_colour = 0x0000FFFF,        // yellow
    .background_colour = 0x00800000,  // dark blue
    .font_face = "Courier New",
    .font_weight = 400,
    .char_set = 1,
    .draw_flags = 0x25,
    .char_count = 3,
};

static StringElement kinds_empty_text = {
    .header = {.kind = kElementString, .bitmap = kNoBitmap, .position = {0, 0},
               .gauge = &kinds_header, .image_flags = 0},
    .sources = {{.token = 7}, {.token = 0}, {.token = 0}},
    .callback = kinds_text_cb,
    .box_width = 0,
    .box_height = 0,
    .text_colour = 0x00FFFFFF,
    .background_colour = 0x000000FF,
    .font_face = "Arial",
    .char_count = 3,
};

static StaticElement kinds_visible_child = {
    .header = {.kind = kElementStatic, .bitmap = 0x600, .position = {2, 70}, .gauge = &kinds_header,
               .image_flags = kImageTransparent},
};
static ElementHeader* kinds_hidden_children[] = {&kinds_visible_child.header, nullptr};
static StaticElement kinds_hidden_parent = {
    .header = {.kind = kElementStatic, .bitmap = 0x600, .position = {2, 2}, .gauge = &kinds_header,
               .children = kinds_hidden_children, .image_flags = kImageTransparent | kImageHidden},
};

// Pivot (118,56). The points' directions fall from -135 degrees (up-left)
// through -168.69 (left, a little up) to 150.95 (left and down), which is
// -209.05 unwrapped: the step from the second point to the third crosses the
// seam, and only the short way turns it through the left.
static NonlinearityPoint kinds_dial[] = {
    {.x = 104, .y = 42, .value = 0},
    {.x = 98, .y = 52, .value = 10},
    {.x = 100, .y = 66, .value = 40},
};
static NeedleElement kinds_dial_needle = {
    .header = {.kind = kElementNeedle, .bitmap = 0x700, .position = {118, 56}, .offset = {2, 2},
               .gauge = &kinds_header, .image_flags = kImageTransparent},
    .source = {.token = 8},
    .calibration = kinds_dial,
    .calibration_count = 3,
};

static IconElement kinds_icon_flags = {
    .header = {.kind = kElementIcon, .bitmap = 0x400, .position = {124, 2}, .gauge = &kinds_header,
               .image_flags = kImageTransparent},
    .source = {.token = 46},
    .callback = kinds_flags_cb,
    .switch_type = 3,
    .scale = 0.0,
    .frame_count = 4,
};

static ElementHeader* kinds_root_children[] = {
    &kinds_card.header,  &kinds_needle.header,      &kinds_slider.header,
    &kinds_icon_scaled.header, &kinds_icon_frame.header, &kinds_text.header,
    &kinds_empty_text.header, &kinds_hidden_parent.header, &kinds_dial_needle.header,
    &kinds_icon_flags.header, nullptr};

static StaticElement kinds_root = {
    .header = {.kind = kElementStatic, .bitmap = 0x100, .gauge = &kinds_header,
               .children = kinds_root_children, .image_flags = kImageTransparent},
};
static ElementHeader* kinds_list = &kinds_root.header;

// ---- callbacks --------------------------------------------------------------
double GAUGE_API kinds_text_cb(double value) {
  char* out = kinds_text.text;
  if (!out) return value;
  long v = std::isfinite(value) ? std::lround(std::fmin(std::fmax(value, -99), 999)) : 0;
  std::snprintf(out, 4, "%3ld", v);
  if (kinds_empty_text.text) std::snprintf(kinds_empty_text.text, 4, "%3ld", v);
  return value;
}

// The frame number is the flag word itself, read from the first four bytes.
double GAUGE_API kinds_flags_cb(ModuleVar* source) { return double(source->value.flags); }

// ---- gauge ------------------------------------------------------------------
static const GaugeDefinition kinds_setup = {.header = &kinds_header};

GaugeHeader kinds_header = {
    .version = kGaugeHeaderVersion,
    .name = "elementkinds",
    .element_list = &kinds_list,
    GAUGE_STANDARD_ROUTINES(kinds_setup),
    .design_width = 140,
};

GAUGE_MODULE_EXPORTS(kinds_header);
