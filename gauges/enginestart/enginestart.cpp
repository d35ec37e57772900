// Engine start panel: two four-position start switches stepped by clicks, the
// starter logic run every frame, the lit lettering, and the solenoid click when
// a switch returns from GRD by itself.
#include "frame/key_events.h"
#include "frame/module.h"
#include "gauges/enginestart/solenoid_sound.h"

// Clicks and per-frame logic share two static positions. The mouse handlers step a position, the
// icon callbacks return it to the switch elements, and start_logic turns it into starter key
// events. start_logic looks up the module variables first, then runs each switch against its own
// engine's speed, and finally shows or hides the lit panel. The sound player is opened after the
// elements are installed and closed before they are killed, so run_switch can ask for the click in
// between.
extern GaugeHeader enginestart_header;
static double GAUGE_API start_switch_1_cb(ModuleVar* source);
static double GAUGE_API start_switch_2_cb(ModuleVar* source);
static int32_t GAUGE_API start_switch_1_down(MousePoint* point, uint32_t mouse_flags);
static int32_t GAUGE_API start_switch_1_up(MousePoint* point, uint32_t mouse_flags);
static int32_t GAUGE_API start_switch_2_down(MousePoint* point, uint32_t mouse_flags);
static int32_t GAUGE_API start_switch_2_up(MousePoint* point, uint32_t mouse_flags);

// Switch positions.
constexpr uint32_t kGround = 0;
constexpr uint32_t kOff = 1;
// Position 2, LOW IGN, has no constant because no code singles it out: the step functions pass
// through it, and run_switch handles it like any position other than GRD.
constexpr uint32_t kFlight = 3;

// The comparison is strict, so a speed of exactly 40.0 keeps the switch at GRD and 40.1 returns
// it.
constexpr double kReturnSpeed = 40.0;

// ---- state ------------------------------------------------------------------
static uint32_t switch1_position = kOff;
// Both positions stay within 0 to 3, matching the four frames of the icons: the step functions
// stop at the ends, and run_switch writes only kOff.
static uint32_t switch2_position = kOff;

// ---- module variables -------------------------------------------------------
static ModuleVar panel_light_var = {.token = 10};
static ModuleVar power_var = {.token = 753};
static ModuleVar engine1_speed_var = {.token = 625};
static ModuleVar engine2_speed_var = {.token = 644};

// start_logic looks these up one by one rather than walking this array, so a variable added here
// needs its own lookup_var call there before its value is read.
static ModuleVar* start_variables[] = {&panel_light_var, &power_var, &engine1_speed_var,
                                       &engine2_speed_var};

// ---- elements ---------------------------------------------------------------
static IconElement start_switch_2 = {
    .header = {.kind = kElementIcon,
               .bitmap = 0x1103,
               .position = {168, 38},
               .gauge = &enginestart_header,
               .image_flags = kImageTransparent | kImageErase},
    .callback = start_switch_2_cb,
    .switch_type = 3,
    .frame_count = 4,
};

// The elements form a single chain, panel, lit panel, switch 1, switch 2, with each child list
// ended by a null pointer. Children are defined before their parents because a parent's
// initializer needs the list's address.
static ElementHeader* start_switch_1_children[] = {&start_switch_2.header, nullptr};

static IconElement start_switch_1 = {
    .header = {.kind = kElementIcon,
               .bitmap = 0x1103,
               .position = {26, 38},
               .gauge = &enginestart_header,
               .children = start_switch_1_children,
               .image_flags = kImageTransparent | kImageErase},
    .callback = start_switch_1_cb,
    .switch_type = 3,
    .frame_count = 4,
};

static ElementHeader* start_panel_lit_children[] = {&start_switch_1.header, nullptr};

// Not const, because start_logic sets and clears kImageHidden in its image_flags while the gauge
// runs.
static StaticElement start_panel_lit = {
    .header = {.kind = kElementStatic,
               .bitmap = 0x1003,
               .gauge = &enginestart_header,
               .children = start_panel_lit_children,
               .image_flags = kImageTransparent | kImageErase | kImageBright},
};

static ElementHeader* start_panel_children[] = {&start_panel_lit.header, nullptr};

static StaticElement start_panel = {
    .header = {.kind = kElementStatic,
               .bitmap = 0x1000,
               .gauge = &enginestart_header,
               .children = start_panel_children,
               .image_flags = kImageTransparent},
};

// A named pointer is needed here because the gauge header stores its address, not the element's.
static ElementHeader* start_list = &start_panel.header;

// ---- mouse areas ------------------------------------------------------------
static MouseRect start_mouse_rects[] = {
    mouse_parent(),
    {.kind = kMouseChild,
     .box = {35, 38, 33, 72},
     .cursor = 2,
     .mouse_flags = kMouseLeftSingle,
     .callback = start_switch_1_down},
    {.kind = kMouseChild,
     .box = {68, 38, 33, 72},
     .cursor = 1,
     .mouse_flags = kMouseLeftSingle,
     .callback = start_switch_1_up},
    {.kind = kMouseChild,
     .box = {177, 38, 33, 72},
     .cursor = 2,
     .mouse_flags = kMouseLeftSingle,
     .callback = start_switch_2_down},
    {.kind = kMouseChild,
     .box = {211, 38, 33, 72},
     .cursor = 1,
     .mouse_flags = kMouseLeftSingle,
     .callback = start_switch_2_up},
    mouse_end(),
    mouse_terminator(),
};

// ---- callbacks --------------------------------------------------------------
static double GAUGE_API start_switch_1_cb(ModuleVar*) {
  // The position is the value itself: OFF gives 1.0 and FLT gives 3.0.
  return static_cast<double>(switch1_position);
}
static double GAUGE_API start_switch_2_cb(ModuleVar*) {
  return static_cast<double>(switch2_position);
}

// The test comes before the decrement because the position is unsigned: stepping down from 0 would
// wrap to 4294967295 instead of staying at GRD.
static void step_down(uint32_t& position) {
  if (position > kGround) --position;
}
// A click at FLT leaves the position at 3, so it never passes the last icon frame.
static void step_up(uint32_t& position) {
  if (position < kFlight) ++position;
}

static int32_t GAUGE_API start_switch_1_down(MousePoint*, uint32_t) {
  step_down(switch1_position);
  return 0;
}
static int32_t GAUGE_API start_switch_1_up(MousePoint*, uint32_t) {
  step_up(switch1_position);
  return 0;
}
static int32_t GAUGE_API start_switch_2_down(MousePoint*, uint32_t) {
  step_down(switch2_position);
  return 0;
}
static int32_t GAUGE_API start_switch_2_up(MousePoint*, uint32_t) {
  step_up(switch2_position);
  return 0;
}

// ---- start logic ------------------------------------------------------------
// One switch's frame: at GRD with power its starter runs until the engine turns
// faster than 40, when the switch returns to OFF with a click; without power at
// GRD nothing starts; at OFF, LOW IGN and FLT the starter is off. Every event is
// fired with the value 0.
static void run_switch(uint32_t& position, const ModuleVar& speed, uint32_t starter_on_event,
                       uint32_t starter_off_event) {
  if (position == kGround) {
    if (power_var.value.number > 0.0) {
      // Fired again on each update spent at GRD with power, including the one in which the switch
      // returns. At speed 41 this update still sends starter on, and the next, finding the switch
      // at OFF, sends starter off.
      trigger_key_event(starter_on_event, 0);
      if (speed.value.number > kReturnSpeed) {
        // The reference writes straight to the switch's static position, so the icon callback
        // returns OFF from then on. The result of the sound call is ignored, so the switch returns
        // even when no sound can be played.
        position = kOff;
        solenoid_sound_play("kelvo_solenoid.wav");
      }
    } else {
      // The position is left at GRD, so the starter runs again without another click once power is
      // back.
      trigger_key_event(kEventStarterNoPower, 0);
    }
  } else {
    trigger_key_event(starter_off_event, 0);
  }
}

// The lookups come first because run_switch and the lighting test read value.number from these
// same variables.
static void start_logic() {
  lookup_var(&panel_light_var);
  lookup_var(&power_var);
  lookup_var(&engine1_speed_var);
  lookup_var(&engine2_speed_var);
  run_switch(switch1_position, engine1_speed_var, kEventStarter1On, kEventStarter1Off);
  run_switch(switch2_position, engine2_speed_var, kEventStarter2On, kEventStarter2Off);
  // Lit while powered with the panel lights on (any value but 0.0 is on).
  if (power_var.value.number > 0.0 && panel_light_var.value.number != 0.0)
    start_panel_lit.header.image_flags &= ~kImageHidden;
  else
    start_panel_lit.header.image_flags |= kImageHidden;
}

// Drops the result of the open call: if it fails, the player disables itself and later plays
// return 0, while the gauge carries on silently.
static void open_sound() { solenoid_sound_open(); }

// ---- gauge ------------------------------------------------------------------
static const GaugeDefinition enginestart_setup = {
    .header = &enginestart_header,
    .mouse_list = start_mouse_rects,
    .variables = start_variables,
    .variable_count = std::size(start_variables),
    .after_element_install = open_sound,
    .after_element_update = start_logic,
    .before_element_kill = solenoid_sound_close,
};

// The elements and enginestart_setup take this header's address before it is defined, hence the
// extern declaration at the top.
GaugeHeader enginestart_header = {
    .version = kGaugeHeaderVersion,
    .name = "enginestart",
    .element_list = &start_list,
    GAUGE_STANDARD_ROUTINES(enginestart_setup),
    .design_width = 100,
};

GAUGE_MODULE_EXPORTS(enginestart_header);
