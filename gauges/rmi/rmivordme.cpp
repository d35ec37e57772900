// VOR radio magnetic indicator with distance readouts: the VOR indicator at a
// smaller scale inside its own bezel, with two distance readouts above the
// card, labelled DME-1 and DME-2 on the bezel.
#include <cmath>
#include <cstdint>

#include "rmi.h"

extern GaugeHeader rmivordme_header;
static double GAUGE_API rmi_dme_1_cb(double value);
static double GAUGE_API rmi_dme_2_cb(double value);

// ---- layout -----------------------------------------------------------------
// The card reduced to 165 x 165 in the lower part of the 227 x 278 bezel.
constexpr VorLayout kVorLayout = {
    .gauge = &rmivordme_header,
    .label = {79, 146},
    .flag_left = {21, 87},
    .flag_right = {166, 87},
    .needle_position = {114, 169},
    .needle_pivot = {72, 11},
    .card_position = {31, 86},
    .card_centre = {114, 169},
    .card_texture_scale = 1.55f,
    .face_flags = kImageTransparent | kImageErase,
};

#include "vor_tree.inc"

// ---- module variables -------------------------------------------------------
static ModuleVar rmi_dme_1_var = {.token = 31};
static ModuleVar rmi_dme_2_var = {.token = 35};

// ---- distance readouts -----------------------------------------------------
// Both readouts: five characters of white Courier New, one line, centred.
constexpr TextStyle kReadoutText = {
    .text_colour = 0x00FFFFFF,
    .highlight_colour = 0x0000FFFF,
    .font_face = "Courier New",
    .char_count = 5,
};

static StringElement rmi_dme_1_text = string_element(kReadoutText, {
    .header = {.position = {20, 40},
               .gauge = &rmivordme_header,
               .failures = rmi_failures,
               .image_flags = kImageTransparent | kImageBright},
    .sources = {{.token = 31}},
    .callback = rmi_dme_1_cb,
    .box_width = 93,
    .box_height = 30,
});

static StringElement rmi_dme_2_text = string_element(kReadoutText, {
    .header = {.position = {120, 40},
               .gauge = &rmivordme_header,
               .failures = rmi_failures,
               .image_flags = kImageTransparent | kImageBright},
    .sources = {{.token = 35}},
    .callback = rmi_dme_2_cb,
    .box_width = 93,
    .box_height = 30,
});

// Needle 2 carries the label, the two flags and the two readouts.
namespace {
ElementHeader* rmi_needle_2_children[] = {
    &rmi_label.header,      &rmi_flag_left.header,  &rmi_flag_right.header,
    &rmi_dme_1_text.header, &rmi_dme_2_text.header, nullptr};
}

// ---- callbacks --------------------------------------------------------------
// rmi_needle_1_cb and rmi_needle_2_cb: needles.cpp.

// d in whole tenths, an exact half rounded away from zero. Works on the exact
// binary value of d (0.25 gives 3, 1.45, stored just below 1.45, gives 14) in
// integers, so every C library and target gives the same digits. 0 <= d < 1024.
static uint32_t rmi_tenths(double d) {
  int exponent = 0;
  double fraction = std::frexp(d, &exponent);  // d = fraction * 2^exponent, 0.5 <= fraction < 1
  // d = mantissa / 2^shift exactly, with a 53-bit mantissa and shift >= 43.
  uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  int shift = 53 - exponent;
  if (shift > 61) return 0;  // d < 2^-9: 10 d is far below one half
  uint64_t scaled = mantissa * 10;  // below 2^57
  uint64_t whole = scaled >> shift;
  uint64_t rest = scaled - (whole << shift);
  if (rest >= (uint64_t{1} << (shift - 1))) ++whole;
  return static_cast<uint32_t>(whole);
}

// The readout's text for distance d, as "%05.1f" prints it but rounded as
// above: "000.0" to "999.9". No distance (negative or NaN) shows "-----"; a
// distance that would need more than five characters (999.95 or more, or an
// infinity) shows ">999", read as out of range.
static void rmi_distance_text(double d, char (&text)[6]) {
  static const char kNoDistance[] = "-----";
  static const char kOutOfRange[] = ">999";
  const char* fixed = nullptr;
  uint32_t tenths = 0;
  if (!(d >= 0.0)) {
    fixed = kNoDistance;
  } else if (!(d < 1000.0) || (tenths = rmi_tenths(d)) > 9999) {
    fixed = kOutOfRange;
  }
  if (fixed) {
    int i = 0;
    for (; fixed[i] != '\0'; ++i) text[i] = fixed[i];
    text[i] = '\0';
    return;
  }
  text[0] = static_cast<char>('0' + tenths / 1000);
  text[1] = static_cast<char>('0' + tenths / 100 % 10);
  text[2] = static_cast<char>('0' + tenths / 10 % 10);
  text[3] = '.';
  text[4] = static_cast<char>('0' + tenths % 10);
  text[5] = '\0';
}

// Refreshes the readout's distance and writes its text, never more than the
// character count and the terminating NUL that the buffer holds.
static void rmi_write_readout(ModuleVar& distance, StringElement& readout) {
  lookup_var(&distance);
  char text[6];
  rmi_distance_text(distance.value.number, text);
  if (!readout.text) return;
  uint32_t n = 0;
  while (n < readout.char_count && text[n] != '\0') {
    readout.text[n] = text[n];
    ++n;
  }
  readout.text[n] = '\0';
}

static double GAUGE_API rmi_dme_1_cb(double value) {
  rmi_write_readout(rmi_dme_1_var, rmi_dme_1_text);
  return value;
}

static double GAUGE_API rmi_dme_2_cb(double value) {
  rmi_write_readout(rmi_dme_2_var, rmi_dme_2_text);
  return value;
}

// ---- gauge ------------------------------------------------------------------
static ModuleVar* rmivordme_variables[] = {&rmi_heading_var, &rmi_flags_2_var, &rmi_flags_1_var,
                                           &rmi_dme_1_var, &rmi_dme_2_var};

static const GaugeDefinition rmivordme_setup = {
    .header = &rmivordme_header,
    .mouse_list = rmi_mouse_rects,
    .variables = rmivordme_variables,
    .variable_count = std::size(rmivordme_variables),
};

GaugeHeader rmivordme_header = {
    .version = kGaugeHeaderVersion,
    .name = "rmivordme",
    .element_list = &rmi_list,
    GAUGE_STANDARD_ROUTINES(rmivordme_setup),
    .design_width = 160,
};

GAUGE_MODULE_EXPORTS(rmivordme_header);
