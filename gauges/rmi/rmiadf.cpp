// ADF radio magnetic indicator: the compass card turned by the heading and one
// green double-bar needle at the bearing of token 39, with the word ADF over the
// card's centre. No warning flags; the root bitmap is all transparent.
#include "frame/module.h"

extern GaugeHeader rmiadf_header;
static double GAUGE_API rmi_adf_needle_cb(ModuleVar* source);

// ---- failures ---------------------------------------------------------------
static FailureRecord rmi_failures[] = {freeze_on_failure(1), freeze_on_failure(11),
                                       freeze_on_failure(16), end_of_failures()};

// ---- elements ---------------------------------------------------------------
static StaticElement rmi_label = {
    .header = {.kind = kElementStatic,
               .bitmap = 0x5000,
               .position = {115, 129},
               .gauge = &rmiadf_header,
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
};

static ElementHeader* rmi_card_children[] = {&rmi_adf_needle.header, nullptr};

static SpriteElement rmi_card = {
    .header = {.kind = kElementSprite,
               .bitmap = 0x3000,
               .offset = {150, 150},
               .gauge = &rmiadf_header,
               .children = rmi_card_children,
               .failures = rmi_failures,
               .image_flags = kImageTransparent | kImageBright},
    .rotation_source = {.token = 81},
    .rotation_scale = 1.0,
    .texture_scale_x = 1.0f,
    .texture_scale_y = 1.0f,
};

static ElementHeader* rmi_face_children[] = {&rmi_card.header, nullptr};

static StaticElement rmi_face = {
    .header = {.kind = kElementStatic,
               .bitmap = 0x1000,
               .gauge = &rmiadf_header,
               .children = rmi_face_children,
               .image_flags = kImageTransparent | kImageErase},
};

static ElementHeader* rmi_list = &rmi_face.header;

// ---- mouse areas ------------------------------------------------------------
static MouseRect rmi_mouse_rects[] = {mouse_parent(), mouse_end(), mouse_terminator()};

// ---- callbacks --------------------------------------------------------------
// Token 39 is a bearing from the top of the gauge; the needle bitmap points
// right. Passed on unchanged, whatever its value.
static double GAUGE_API rmi_adf_needle_cb(ModuleVar* source) { return source->value.number - 90.0; }

// ---- gauge ------------------------------------------------------------------
static const GaugeDefinition rmiadf_setup = {
    .header = &rmiadf_header,
    .mouse_list = rmi_mouse_rects,
};

GaugeHeader rmiadf_header = {
    .version = kGaugeHeaderVersion,
    .name = "rmiadf",
    .element_list = &rmi_list,
    GAUGE_STANDARD_ROUTINES(rmiadf_setup),
    .design_width = 160,
};

GAUGE_MODULE_EXPORTS(rmiadf_header);
