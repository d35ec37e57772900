// The solenoid sound player: plays a WAV file from the host's sound folder through
// DirectSound. Any failure silences it for as long as the module stays loaded.
#pragma once

// Finds the host's main window and installation folder and opens the sound
// device. 1 when the device is open and the folder known, else 0.
int solenoid_sound_open();
// Starts the named file from the host's sound folder once and returns at once;
// 1 when the sound has been started, else 0.
int solenoid_sound_play(const char* file_name);
// Gives back the folder, the buffers and the device.
void solenoid_sound_close();
