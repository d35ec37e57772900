// The simulator key events the gauges fire, by number: the gauges fire them
// through trigger_key_event or a mouse area, and the host's sim model acts on
// them.
#pragma once
#include <cstdint>

// Throttle quadrant, each with a lever value from 0 (idle) to 16383 (full).
constexpr uint32_t kEventThrottle1Set = 65820;  // left lever
constexpr uint32_t kEventThrottle2Set = 65821;  // right lever

// Yoke toggle button: fired by the host from the button's mouse area.
constexpr uint32_t kEventYokeToggle = 65908;

// Engine start panel, every frame for each switch, with the value 0.
constexpr uint32_t kEventStarter1On = 66300;   // switch 1 at GRD with power
constexpr uint32_t kEventStarter2On = 66301;   // switch 2 at GRD with power
constexpr uint32_t kEventStarter1Off = 65929;  // switch 1 at OFF, LOW IGN or FLT
constexpr uint32_t kEventStarter2Off = 65935;  // switch 2 at OFF, LOW IGN or FLT
constexpr uint32_t kEventStarterNoPower = 65536;  // either switch at GRD without power
