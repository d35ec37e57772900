// VOR radio magnetic indicator: a compass card turned by the heading, two
// bearing needles with red warning flags, and the word VOR over the card's
// centre. The root bitmap is all transparent: the panel supplies the bezel.
#include "rmi.h"

extern GaugeHeader rmivor_header;

// ---- layout -----------------------------------------------------------------
// The card at full size, filling the 300 x 300 root.
constexpr VorLayout kVorLayout = {
    .gauge = &rmivor_header,
    .label = {100, 118},
    .flag_left = {36, 55},
    .flag_right = {226, 55},
    .needle_position = {150, 150},
    .needle_pivot = {100, 15},
    .card_centre = {150, 150},
    .card_texture_scale = 1.0f,
    .face_flags = kImageTransparent,
};

#include "vor_tree.inc"

// Needle 2 carries the label and the two flags.
namespace {
ElementHeader* rmi_needle_2_children[] = {&rmi_label.header, &rmi_flag_left.header,
                                          &rmi_flag_right.header, nullptr};
}

// ---- callbacks --------------------------------------------------------------
// rmi_needle_1_cb and rmi_needle_2_cb: needles.cpp.

// ---- gauge ------------------------------------------------------------------
static ModuleVar* rmivor_variables[] = {&rmi_heading_var, &rmi_flags_2_var, &rmi_flags_1_var};

static const GaugeDefinition rmivor_setup = {
    .header = &rmivor_header,
    .mouse_list = rmi_mouse_rects,
    .variables = rmivor_variables,
    .variable_count = std::size(rmivor_variables),
};

GaugeHeader rmivor_header = {
    .version = kGaugeHeaderVersion,
    .name = "rmivor",
    .element_list = &rmi_list,
    GAUGE_STANDARD_ROUTINES(rmivor_setup),
    .design_width = 160,
};

GAUGE_MODULE_EXPORTS(rmivor_header);
