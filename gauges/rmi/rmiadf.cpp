// ADF radio magnetic indicator: the compass card turned by the heading and one
// green double-bar needle at the bearing of token 39, with the word ADF over the
// card's centre. No warning flags; the root bitmap is all transparent.
#include "frame/module.h"

extern GaugeHeader rmiadf_header;
double GAUGE_API rmi_adf_needle_cb(ModuleVar* source);

// ---- failures ---------------------------------------------------------------
static FailureRecord rmi_failures[] = {
    {.key = 1, .action = 0, .reserved = 0},
    {.key = 11, .action = 0, .reserved = 0},
    {.key = 16, .action = 0, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

// ---- elements ---------------------------------------------------------------
static StaticElement rmi_label = {
    .header = {.kind = kElementStatic,
               .bitmap = 0x5000,
               .position = {115, 129},
               .offset = {0, 0},
               .gauge = &rmiadf_header,
               .children = nullptr,
               .failures = nullptr,
               .image_flags = kImageTransparent | kImageBright},
};

static ElementHeader* rmi_adf_needle_children[] = {&rmi_label.header, nullptr};

static NeedleElement rmi_adf_needle = {
    .header = {.kind = kElementNeedle,
               .bitmap = 0x4100,
               .position = {150, 150},
               .offset = {100, 23},
               .gauge = &rmiadf_header,
               .children = rmi_adf_needle_children,
               .failures = rmi_failures,
               .image_flags = kImageTransparent | kImageErase | kImageBright},
    .source = {.token = 39},
    .callback = rmi_adf_needle_cb,
    .needle_ints = {70, 50},
    .calibration = nullptr,
    .calibration_count = 0,
};

static ElementHeader* rmi_card_children[] = {&rmi_adf_needle.header, nullptr};

static SpriteElement rmi_card = {
    .header = {.kind = kElementSprite,
               .bitmap = 0x3000,
               .position = {0, 0},
               .offset = {150, 150},
               .gauge = &rmiadf_header,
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
               .gauge = &rmiadf_header,
               .children = rmi_face_children,
               .failures = nullptr,
               .image_flags = kImageTransparent | kImageErase},
};

static ElementHeader* rmi_list = &rmi_face.header;

// ---- mouse areas ------------------------------------------------------------
static MouseRect rmi_mouse_rects[] = {
    {.kind = kMouseParent, .box = {0, 0, 0, 0}, .cursor = -1, .help_id = 0},
    {.kind = kMouseEnd, .box = {0, 0, 0, 0}, .cursor = -1},
    {.kind = kMouseTerminator, .box = {0, 0, 0, 0}, .cursor = -1},
};

// ---- callbacks --------------------------------------------------------------
// Token 39 is a bearing from the top of the gauge; the needle bitmap points
// right. Passed on unchanged, whatever its value.
double GAUGE_API rmi_adf_needle_cb(ModuleVar* source) { return source->value.number - 90.0; }

// ---- gauge ------------------------------------------------------------------
static const GaugeSetup rmiadf_setup = {
    .header = &rmiadf_header,
    .mouse_list = rmi_mouse_rects,
};

GaugeHeader rmiadf_header = {
    .version = kGaugeHeaderVersion,
    .name = "rmiadf",
    .element_list = &rmi_list,
    GAUGE_STANDARD_ROUTINES(rmiadf_setup),
    .reserved = 0,
    .design_width = 160,
};

GAUGE_MODULE_EXPORTS(rmiadf_header);
