// The solenoid sound player on its own, as a library the player test loads
// afresh for each case, so that each case starts with the player's load-time state.
#include "gauges/enginestart/solenoid_sound.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT int probe_open() { return solenoid_sound_open(); }
PROBE_EXPORT int probe_play(const char* file_name) { return solenoid_sound_play(file_name); }
PROBE_EXPORT void probe_close() { solenoid_sound_close(); }
