// Throttle quadrant: two throttle levers seen from behind, each a grip over a
// cross-bar piece, both moved by the lever's token. Dragging in the upper part
// of either half sends that lever a value from 0 to 16383 through a key event.
#include <cstdint>

#include "frame/key_events.h"
#include "frame/module.h"

extern GaugeHeader throttle_header;
static int32_t GAUGE_API throttle_left_mouse_cb(MousePoint* point, uint32_t mouse_flags);
static int32_t GAUGE_API throttle_right_mouse_cb(MousePoint* point, uint32_t mouse_flags);

// ---- elements ---------------------------------------------------------------
// A grip rises 60 pixels and a cross-bar piece sinks 17 over the lever's range.
static SliderElement left_grip = {
    .header = {.kind = kElementSlider,
               .bitmap = 100,
               .position = {0, 50},
               .gauge = &throttle_header,
               .image_flags = kImageTransparent | kImageErase},
    .y_source = {.token = 128},
    .y_scale = -60.0 / 16384.0,
};

static ElementHeader* left_crossbar_children[] = {&left_grip.header, nullptr};

static SliderElement left_crossbar = {
    .header = {.kind = kElementSlider,
               .bitmap = 300,
               .position = {27, 18},
               .gauge = &throttle_header,
               .children = left_crossbar_children,
               .image_flags = kImageTransparent | kImageErase},
    .y_source = {.token = 128},
    .y_scale = 17.0 / 16384.0,
};

static SliderElement right_grip = {
    .header = {.kind = kElementSlider,
               .bitmap = 200,
               .position = {65, 50},
               .gauge = &throttle_header,
               .image_flags = kImageTransparent | kImageErase},
    .y_source = {.token = 163},
    .y_scale = -60.0 / 16384.0,
};

static ElementHeader* right_crossbar_children[] = {&right_grip.header, nullptr};

static SliderElement right_crossbar = {
    .header = {.kind = kElementSlider,
               .bitmap = 400,
               .position = {65, 18},
               .gauge = &throttle_header,
               .children = right_crossbar_children,
               .image_flags = kImageTransparent | kImageErase},
    .y_source = {.token = 163},
    .y_scale = 17.0 / 16384.0,
};

static ElementHeader* quadrant_background_children[] = {&left_crossbar.header,
                                                       &right_crossbar.header, nullptr};

static StaticElement quadrant_background = {
    .header = {.kind = kElementStatic,
               .bitmap = 500,
               .gauge = &throttle_header,
               .children = quadrant_background_children,
               .image_flags = kImageTransparent | kImageErase},
};

static ElementHeader* throttle_list = &quadrant_background.header;

// ---- mouse areas ------------------------------------------------------------
static MouseRect throttle_mouse_rects[] = {
    mouse_parent(0xA428),
    {.kind = kMouseChild,
     .box = {0, 0, 63, 70},
     .cursor = 5,
     .mouse_flags = kMouseLeftDrag,
     .callback = throttle_left_mouse_cb},
    {.kind = kMouseChild,
     .box = {63, 0, 63, 70},
     .cursor = 5,
     .mouse_flags = kMouseLeftDrag,
     .callback = throttle_right_mouse_cb},
    mouse_end(),
    mouse_terminator(),
};

// ---- callbacks --------------------------------------------------------------
// The top third of the background's shown height is the lever's travel: row 0
// is 16383, row h/3 and below 0. Computed in 64 bits, so a pointer dragged far
// outside the gauge cannot overflow before the clamp; without a positive height
// (no image attached) nothing is sent.
static void throttle_send(uint32_t event_id, const MousePoint* point) {
  const ImageInfo* image = quadrant_background.image;
  if (!image || image->height <= 0) return;
  int64_t h = image->height;
  int64_t n = (h - 3 * int64_t(point->y)) * 16383;
  int64_t t = n / h;  // truncated toward zero
  if (t > 16383) t = 16383;
  if (t < 0) t = 0;
  int32_t throttle_value = static_cast<int32_t>(t);
  trigger_key_event(event_id, static_cast<uint32_t>(throttle_value));
}

static int32_t GAUGE_API throttle_left_mouse_cb(MousePoint* point, uint32_t /*mouse_flags*/) {
  throttle_send(kEventThrottle1Set, point);
  return 0;
}

static int32_t GAUGE_API throttle_right_mouse_cb(MousePoint* point, uint32_t /*mouse_flags*/) {
  throttle_send(kEventThrottle2Set, point);
  return 0;
}

// ---- gauge ------------------------------------------------------------------
static const GaugeDefinition throttle_setup = {
    .header = &throttle_header,
    .mouse_list = throttle_mouse_rects,
};

GaugeHeader throttle_header = {
    .version = kGaugeHeaderVersion,
    .name = "throttlequad",
    .element_list = &throttle_list,
    GAUGE_STANDARD_ROUTINES(throttle_setup),
    .design_width = 126,
};

GAUGE_MODULE_EXPORTS(throttle_header);
