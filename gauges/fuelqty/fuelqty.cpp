// Fuel quantity readout: three five-character readouts of a host fuel quantity
// in whole pounds (tokens 303 under R MAIN, 304 under L MAIN, 305 unlabelled).
#include <cmath>
#include <cstdio>

#include "frame/module.h"

extern GaugeHeader fuelqty_header;
static double GAUGE_API fuel_readout_1_cb(double value);
static double GAUGE_API fuel_readout_2_cb(double value);
static double GAUGE_API fuel_readout_3_cb(double value);

// ---- elements ---------------------------------------------------------------
// Every readout: five characters of grey Arial on black, one line, centred.
constexpr TextStyle kFuelText = {
    .text_colour = 0x00C6C6C6,
    .highlight_colour = 0x00E3E3E3,
    .font_face = "Arial",
    .char_count = 5,
};

static StringElement fuel_readout_1 = string_element(kFuelText, {
    .header = {.position = {47, 33},
               .gauge = &fuelqty_header,
               .image_flags = kImageErase | kImageBright},
    .sources = {{.token = 303}},
    .callback = fuel_readout_1_cb,
    .box_width = 40,
    .box_height = 13,
});

static StringElement fuel_readout_2 = string_element(kFuelText, {
    .header = {.position = {2, 33},
               .gauge = &fuelqty_header,
               .image_flags = kImageErase | kImageBright},
    .sources = {{.token = 304}},
    .callback = fuel_readout_2_cb,
    .box_width = 40,
    .box_height = 13,
});

// An empty box at the gauge's origin, with no label on the face.
static StringElement fuel_readout_3 = string_element(kFuelText, {
    .header = {.gauge = &fuelqty_header,
               .image_flags = kImageErase | kImageBright},
    .sources = {{.token = 305}},
    .callback = fuel_readout_3_cb,
});

static ElementHeader* fuel_face_children[] = {
    &fuel_readout_1.header,
    &fuel_readout_2.header,
    &fuel_readout_3.header,
    nullptr,
};

static StaticElement fuel_face = {
    .header = {.kind = kElementStatic,
               .bitmap = 0x1000,
               .gauge = &fuelqty_header,
               .children = fuel_face_children,
               .image_flags = kImageTransparent | kImageErase | kImageBright},
};

static ElementHeader* fuel_list = &fuel_face.header;

// ---- mouse areas ------------------------------------------------------------
static MouseRect fuel_mouse_rects[] = {mouse_parent(), mouse_end(), mouse_terminator()};

// ---- callbacks --------------------------------------------------------------
static double fuel_pounds_per_unit = 6.6015;

// Whole pounds right-aligned in five characters ("%5d"), the fraction cut off
// towards zero. A product that needs more than five characters pegs at the
// field's end, "99999" or "-9999", so the readout shows it stands at or beyond
// its limit; a NaN shows dashes, no reading. The integer conversion happens
// only within the field's range, and the text never exceeds the buffer.
static double fuel_readout(StringElement& readout, double value) {
  // Rounded to a double in memory: extended-precision intermediates on x87
  // targets would move products that land on a whole pound.
  volatile double stored = value * fuel_pounds_per_unit;
  const double pounds = stored;
  const size_t capacity = static_cast<size_t>(readout.char_count) + 1;
  if (std::isnan(pounds)) {
    std::snprintf(readout.text, capacity, "-----");
  } else if (pounds >= 100000.0) {
    std::snprintf(readout.text, capacity, "99999");
  } else if (pounds <= -10000.0) {
    std::snprintf(readout.text, capacity, "-9999");
  } else {
    std::snprintf(readout.text, capacity, "%5d", static_cast<int>(static_cast<int32_t>(pounds)));
  }
  return pounds;
}

static double GAUGE_API fuel_readout_1_cb(double value) {
  return fuel_readout(fuel_readout_1, value);
}
static double GAUGE_API fuel_readout_2_cb(double value) {
  return fuel_readout(fuel_readout_2, value);
}
static double GAUGE_API fuel_readout_3_cb(double value) {
  return fuel_readout(fuel_readout_3, value);
}

// ---- gauge ------------------------------------------------------------------
static const GaugeDefinition fuelqty_setup = {
    .header = &fuelqty_header,
    .mouse_list = fuel_mouse_rects,
};

GaugeHeader fuelqty_header = {
    .version = kGaugeHeaderVersion,
    .name = "fuelqty",
    .element_list = &fuel_list,
    GAUGE_STANDARD_ROUTINES(fuelqty_setup),
    .design_width = 149,
};

GAUGE_MODULE_EXPORTS(fuelqty_header);
