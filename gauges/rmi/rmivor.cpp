// VOR radio magnetic indicator: a compass card turned by the heading, two
// bearing needles with red warning flags, and the word VOR over the card's
// centre. The root bitmap is all transparent: the panel supplies the bezel.
#include "rmi.h"

extern GaugeHeader rmivor_header;

// ---- failures ---------------------------------------------------------------
static FailureRecord rmi_failures[] = {
    {.key = 1, .action = 0, .reserved = 0},
    {.key = 11, .action = 0, .reserved = 0},
    {.key = 16, .action = 0, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

// ---- module variables -------------------------------------------------------
ModuleVar rmi_heading_var = {.token = 81};
ModuleVar rmi_flags_2_var = {.token = 46};
ModuleVar rmi_flags_1_var = {.token = 55};

// ---- elements ---------------------------------------------------------------
static StaticElement rmi_label = {
    .header = {.kind = kElementStatic,
               .bitmap = 0x5000,
               .position = {100, 118},
               .offset = {0, 0},
               .gauge = &rmivor_header,
               .children = nullptr,
               .failures = nullptr,
               .image_flags = kImageTransparent | kImageBright},
};

StaticElement rmi_flag_left = {
    .header = {.kind = kElementStatic,
               .bitmap = 0x5100,
               .position = {36, 55},
               .offset = {0, 0},
               .gauge = &rmivor_header,
               .children = nullptr,
               .failures = nullptr,
               .image_flags = kImageHidden | kImageTransparent | kImageErase | kImageBright},
};

StaticElement rmi_flag_right = {
    .header = {.kind = kElementStatic,
               .bitmap = 0x5200,
               .position = {226, 55},
               .offset = {0, 0},
               .gauge = &rmivor_header,
               .children = nullptr,
               .failures = nullptr,
               .image_flags = kImageHidden | kImageTransparent | kImageErase | kImageBright},
};

static ElementHeader* rmi_needle_2_children[] = {
    &rmi_label.header, &rmi_flag_left.header, &rmi_flag_right.header, nullptr};

static NeedleElement rmi_needle_2 = {
    .header = {.kind = kElementNeedle,
               .bitmap = 0x4100,
               .position = {150, 150},
               .offset = {100, 15},
               .gauge = &rmivor_header,
               .children = rmi_needle_2_children,
               .failures = rmi_failures,
               .image_flags = kImageTransparent | kImageErase | kImageBright},
    .source = {.token = 25},
    .callback = rmi_needle_2_cb,
    .needle_ints = {70, 50},
    .calibration = nullptr,
    .calibration_count = 0,
};

static ElementHeader* rmi_needle_1_children[] = {&rmi_needle_2.header, nullptr};

static NeedleElement rmi_needle_1 = {
    .header = {.kind = kElementNeedle,
               .bitmap = 0x4000,
               .position = {150, 150},
               .offset = {100, 15},
               .gauge = &rmivor_header,
               .children = rmi_needle_1_children,
               .failures = rmi_failures,
               .image_flags = kImageTransparent | kImageErase | kImageBright},
    .source = {.token = 59},
    .callback = rmi_needle_1_cb,
    .needle_ints = {70, 50},
    .calibration = nullptr,
    .calibration_count = 0,
};

static ElementHeader* rmi_card_children[] = {&rmi_needle_1.header, nullptr};

static SpriteElement rmi_card = {
    .header = {.kind = kElementSprite,
               .bitmap = 0x3000,
               .position = {0, 0},
               .offset = {150, 150},
               .gauge = &rmivor_header,
               .children = rmi_card_children,
               .failures = rmi_failures,
               .image_flags = kImageTransparent | kImageBright},
    .x_source = {.token = 0},
    .x_callback = nullptr,
    .x_scale = 0.0,
    .y_source = {.token = 0},
    .y_callback = nullptr,
    .y_scale = 0.0,
    .rotation_source = {.token = 81},
    .rotation_callback = nullptr,
    .rotation_scale = 1.0,
    .texture_scale_x = 1.0f,
    .texture_scale_y = 1.0f,
};

static ElementHeader* rmi_face_children[] = {&rmi_card.header, nullptr};

static StaticElement rmi_face = {
    .header = {.kind = kElementStatic,
               .bitmap = 0x1000,
               .position = {0, 0},
               .offset = {0, 0},
               .gauge = &rmivor_header,
               .children = rmi_face_children,
               .failures = nullptr,
               .image_flags = kImageTransparent},
};

static ElementHeader* rmi_list = &rmi_face.header;

// ---- mouse areas ------------------------------------------------------------
static MouseRect rmi_mouse_rects[] = {
    {.kind = kMouseParent, .box = {0, 0, 0, 0}, .cursor = -1, .help_id = 0},
    {.kind = kMouseEnd, .box = {0, 0, 0, 0}, .cursor = -1},
    {.kind = kMouseTerminator, .box = {0, 0, 0, 0}, .cursor = -1},
};

// ---- callbacks --------------------------------------------------------------
// rmi_needle_1_cb and rmi_needle_2_cb: needles.cpp.

// ---- gauge ------------------------------------------------------------------
static ModuleVar* rmivor_variables[] = {&rmi_heading_var, &rmi_flags_2_var, &rmi_flags_1_var};

static const GaugeSetup rmivor_setup = {
    .header = &rmivor_header,
    .mouse_list = rmi_mouse_rects,
    .variables = rmivor_variables,
    .variable_count = 3,
};

GaugeHeader rmivor_header = {
    .version = kGaugeHeaderVersion,
    .name = "rmivor",
    .element_list = &rmi_list,
    GAUGE_STANDARD_ROUTINES(rmivor_setup),
    .reserved = 0,
    .design_width = 160,
};

GAUGE_MODULE_EXPORTS(rmivor_header);
