// Control-surface position indicator: orange pointers and brackets sliding along
// the rudder, spoiler, aileron and stabilizer scales, and two signed readouts of
// token 319 in hundredths of 32768.
#include <cmath>
#include <cstdio>

#include "frame/module.h"

// Builds the gauge as one statically linked chain: the face at the root, then the six sliders,
// then the two text readouts. The sliders need no code here, since each turns its token into a
// pixel offset through its scale. The readouts pass token 319 through their callbacks, which share
// one formatter that writes the text into the element. The chain is defined from its last element
// back to its root, because each children array takes the address of an element that must already
// be declared. All the elements share one failure table and point back to the header, which is
// defined last.
extern GaugeHeader surfaceind_header;
// Declared ahead because the readout elements store these addresses, while the callback bodies in
// turn need the finished elements.
static double GAUGE_API readout_left_cb(double value);
static double GAUGE_API readout_right_cb(double value);

// ---- failures ---------------------------------------------------------------
static FailureRecord surface_failures[] = {blank_on_failure(1), end_of_failures()};

// ---- elements ---------------------------------------------------------------
// Both readouts: three characters of white Small Fonts on near-black, one line,
// centred.
constexpr TextStyle kReadoutText = {
    .text_colour = 0x00FFFFFF,
    .background_colour = 0x00080808,
    .highlight_colour = 0x005C5C5C,
    .font_face = "Small Fonts",
    .char_count = 3,
};

// A chain: each element's one child is the next to be drawn.
static StringElement readout_left = string_element(kReadoutText, {
    .header = {.position = {23, 23},
               .gauge = &surfaceind_header,
               .failures = surface_failures,
               .image_flags = kImageErase | kImageBit14},
    .sources = {{.token = 319}},
    .callback = readout_left_cb,
    .box_width = 18,
    .box_height = 8,
});

// The null entry ends the list. To insert an element into the chain, point this array at it and
// give the new element a children array that leads on to readout_left; otherwise the rest of the
// chain is cut off.
static ElementHeader* readout_right_children[] = {&readout_left.header, nullptr};

static StringElement readout_right = string_element(kReadoutText, {
    .header = {.position = {57, 23},
               .gauge = &surfaceind_header,
               .children = readout_right_children,
               .failures = surface_failures,
               .image_flags = kImageErase | kImageBit14},
    .sources = {{.token = 319}},
    .callback = readout_right_cb,
    .box_width = 18,
    .box_height = 8,
});

static ElementHeader* stab_marker_children[] = {&readout_right.header, nullptr};

// The 3-row bracket at y 42 has its middle on row 43, the scale's middle mark. Its tabs cover
// columns 38 to 41 and 55 to 58, so the rails at 43 and 53 show through the gap. The negative
// scale moves it up for positive values: 5000 gives 3 pixels, one mark.
static SliderElement stab_marker = {
    .header = {.kind = kElementSlider,
               .bitmap = 0x2000,
               .position = {38, 42},
               .gauge = &surfaceind_header,
               .children = stab_marker_children,
               .failures = surface_failures,
               .image_flags = kImageTransparent | kImageErase | kImageBit14},
    .y_source = {.token = 310},
    .y_scale = -0.0006,
};

static ElementHeader* aileron_right_pointer_children[] = {&stab_marker.header, nullptr};

// Reads the same token as the left pointer but with the opposite sign, so one pointer rises as the
// other sinks. At zero its middle row is 70, the scale's middle mark.
static SliderElement aileron_right_pointer = {
    .header = {.kind = kElementSlider,
               .bitmap = 0x2500,
               .position = {55, 69},
               .gauge = &surfaceind_header,
               .children = aileron_right_pointer_children,
               .failures = surface_failures,
               .image_flags = kImageTransparent | kImageErase | kImageBit14},
    .y_source = {.token = 312},
    .y_scale = -0.0008,
};

static ElementHeader* aileron_left_pointer_children[] = {&aileron_right_pointer.header, nullptr};

static SliderElement aileron_left_pointer = {
    .header = {.kind = kElementSlider,
               .bitmap = 0x2500,
               .position = {38, 69},
               .gauge = &surfaceind_header,
               .children = aileron_left_pointer_children,
               .failures = surface_failures,
               .image_flags = kImageTransparent | kImageErase | kImageBit14},
    .y_source = {.token = 312},
    .y_scale = 0.0008,
};

static ElementHeader* rudder_pointer_children[] = {&aileron_left_pointer.header, nullptr};

// The only slider here that moves sideways. Three columns wide from x 47, it centres on the mark
// at column 48 when the token is 0; 5000 moves it 8 pixels, exactly one mark to the right.
static SliderElement rudder_pointer = {
    .header = {.kind = kElementSlider,
               .bitmap = 0x1000,
               .position = {47, 9},
               .gauge = &surfaceind_header,
               .children = rudder_pointer_children,
               .failures = surface_failures,
               .image_flags = kImageTransparent | kImageErase | kImageBit14},
    .x_source = {.token = 315},
    .x_scale = 0.0016,
};

static ElementHeader* spoiler_left_marker_children[] = {&rudder_pointer.header, nullptr};

// At zero the bracket lies across the hatched box at the foot of the tube, and positive values
// raise it: 10000 gives 24 pixels. The tabs straddle the tube, whose walls at columns 12 and 18
// fall inside the gap.
static SliderElement spoiler_left_marker = {
    .header = {.kind = kElementSlider,
               .bitmap = 0x1500,
               .position = {7, 68},
               .gauge = &surfaceind_header,
               .children = spoiler_left_marker_children,
               .failures = surface_failures,
               .image_flags = kImageTransparent | kImageErase | kImageBit14},
    .y_source = {.token = 326},
    .y_scale = -0.0024,
};

static ElementHeader* spoiler_right_marker_children[] = {&spoiler_left_marker.header, nullptr};

// Columns 73 to 89 mirror the left bracket's 7 to 23 about column 48. It has its own token, so the
// two sides can differ.
static SliderElement spoiler_right_marker = {
    .header = {.kind = kElementSlider,
               .bitmap = 0x1500,
               .position = {73, 68},
               .gauge = &surfaceind_header,
               .children = spoiler_right_marker_children,
               .failures = surface_failures,
               .image_flags = kImageTransparent | kImageErase | kImageBit14},
    .y_source = {.token = 327},
    .y_scale = -0.0024,
};

static ElementHeader* surface_background_children[] = {&spoiler_right_marker.header, nullptr};

// Root of the chain, drawn before the parts that slide over it; their positions are chosen to
// match pixel coordinates in this bitmap.
static StaticElement surface_background = {
    .header = {.kind = kElementStatic,
               .bitmap = 0xFF,
               .gauge = &surfaceind_header,
               .children = surface_background_children,
               .failures = surface_failures,
               .image_flags = kImageTransparent | kImageErase | kImageBit14},
};

// A separate pointer variable because the header stores the address of the list pointer, not of
// the element.
static ElementHeader* surface_list = &surface_background.header;

// ---- mouse areas ------------------------------------------------------------
static MouseRect surface_mouse_rects[] = {mouse_parent(), mouse_end(), mouse_terminator()};

// ---- callbacks --------------------------------------------------------------
static double surface_units_per_percent = 327.68;
// In the same units as v, not token units: a value of 65 gives about 0.198 and shows " 00", while
// 66 gives about 0.201 and shows "+00".
static double surface_dead_band = 0.2;

// Token 319 in hundredths of 32768, shown as a sign and two digits: "-nn" below
// -0.2, " 00" from -0.2 to 0.2 (both ends included), "+nn" above 0.2. The
// magnitude is rounded here, a half away from zero, so every C library gives the
// same text; beyond 99 it stays at 99, the most three characters can show. A
// NaN shows dashes, no reading. Returns the unrounded v.
static double surface_readout(StringElement& readout, double value) {
  // Rounded to a double in memory: extended-precision intermediates on x87
  // targets would move exact halves such as 4096 / 327.68 = 12.5.
  volatile double stored = value / surface_units_per_percent;
  const double v = stored;
  // One more than char_count leaves room for the terminating null.
  const size_t capacity = static_cast<size_t>(readout.char_count) + 1;
  // Must come before the rest: NaN fails both dead-band comparisons and would read as " 00", and
  // converting it to int is undefined.
  if (std::isnan(v)) {
    std::snprintf(readout.text, capacity, "---");
    return v;
  }
  double magnitude = std::round(std::fabs(v));
  // Clamped while still a double, so that huge or infinite values never reach the int conversion.
  // A value of 32768 gives 100 and shows "+99".
  if (magnitude > 99.0) magnitude = 99.0;
  const int digits = static_cast<int>(magnitude);
  // The sign comes from the unrounded v, so 0.3 shows "+00" although its digits round to zero;
  // 4096 gives 12.5 and shows "+13".
  if (v < -surface_dead_band)
    std::snprintf(readout.text, capacity, "-%02d", digits);
  else if (v > surface_dead_band)
    std::snprintf(readout.text, capacity, "+%02d", digits);
  else
    std::snprintf(readout.text, capacity, " 00");
  return v;
}

// A callback receives only the value, not its element, so each readout needs its own wrapper to
// name the buffer to fill.
static double GAUGE_API readout_left_cb(double value) {
  return surface_readout(readout_left, value);
}
static double GAUGE_API readout_right_cb(double value) {
  return surface_readout(readout_right, value);
}

// ---- gauge ------------------------------------------------------------------
static const GaugeDefinition surfaceind_setup = {
    .header = &surfaceind_header,
    .mouse_list = surface_mouse_rects,
};

// Not static, to match the extern declaration at the top that the elements rely on for their back
// pointers.
GaugeHeader surfaceind_header = {
    .version = kGaugeHeaderVersion,
    .name = "surfaceind",
    .element_list = &surface_list,
    GAUGE_STANDARD_ROUTINES(surfaceind_setup),
    .design_width = 100,
};

GAUGE_MODULE_EXPORTS(surfaceind_header);
