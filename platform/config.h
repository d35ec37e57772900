// The host's side of the native platform layer: the windows FindWindowA can find,
// the registry view the Reg* calls read, and where DirectSound plays. Everything
// lives in libgauge_platform.so, shared by the host and every module it loads.
// All calls run on the host's panel thread. host/sound/sound_setup.h builds the
// host's sound set-up on these.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_subset.h"

namespace platform {

// ---- windows ------------------------------------------------------------
// Registers a window identity that FindWindowA finds by class (compared without
// regard to case) and, when the caller gives one, by title. Registering a class
// again replaces its title. Returns the window's handle.
PLATFORM_API HWND register_window(std::string_view class_name, std::string_view title);
PLATFORM_API void unregister_window(std::string_view class_name);

// ---- registry -----------------------------------------------------------
// Key paths are below a predefined root (HKEY_LOCAL_MACHINE here) and, like value
// names, compared without regard to case. Setting a value creates its key.
constexpr DWORD kRegString = 1;  // REG_SZ
constexpr DWORD kRegBinary = 3;  // REG_BINARY
// Stores `text` with its terminating NUL, as REG_SZ.
PLATFORM_API void registry_set_string(HKEY root, std::string_view key, std::string_view name,
                                      std::string_view text);
// Stores exactly `bytes` (a string without its NUL, say).
PLATFORM_API void registry_set_bytes(HKEY root, std::string_view key, std::string_view name,
                                     DWORD type, std::vector<uint8_t> bytes);
PLATFORM_API void registry_remove_value(HKEY root, std::string_view key, std::string_view name);
PLATFORM_API void registry_remove_key(HKEY root, std::string_view key);  // and its values

// ---- audio --------------------------------------------------------------
enum class AudioOutput {
  Automatic,  // the capture folder when one is set, else the audio device
  Device,     // the PulseAudio server (fails without one)
  Capture,    // WAV files in the capture folder
  None,       // DirectSoundCreate fails
};
// Takes effect at the next DirectSoundCreate; devices already open keep theirs.
// The captured sounds are numbered from sound-0001.wav, the sound-NNNN.wav
// files the folder holds removed first, or with `after_existing` after the
// highest number the folder holds now.
PLATFORM_API void set_audio_output(AudioOutput output, std::string capture_folder = {},
                                   bool after_existing = false);
// True when a PulseAudio server answers (never starts one).
PLATFORM_API bool audio_device_available();
// The WAV files written to capture folders since the output was last set, in the
// order the sounds were played.
PLATFORM_API std::vector<std::string> captured_sounds();
// Buffer plays that succeeded since the output was last set, on any output.
PLATFORM_API unsigned sounds_started();

// ---- why there is no sound ----------------------------------------------
// `report` hears, in a line, why a sound could not play when the reason lies in
// the host's set-up rather than in the player: no audio output (no server
// answers, a capture folder that cannot be made, a captured sound that cannot be
// written), no sound file where the player looks, a file that holds no RIFF WAVE
// sound or is cut short, a format the output cannot play.
// The player itself stays silent, as it must; the host decides what to say.
// Failures made by the test switches are not reported. Null: nothing is reported.
PLATFORM_API void on_sound_problem(std::function<void(const std::string& why)> report);
// A reason the host's set-up already knows a player cannot play (a simulator
// folder too long for the player's file names, say), reported as above when a
// player next opens a sound device on an output other than None. Cleared when
// the output is set.
PLATFORM_API void set_sound_setup_problem(std::string why);

// ---- defaults -----------------------------------------------------------
// The simulator folder this build generates: it holds Sound/kelvo_solenoid.wav.
PLATFORM_API std::string default_simulator_folder();

}  // namespace platform
