// The host's side of sound: what the engine start panel's sound player finds when
// it opens. One implementation per target: sound_setup.cpp on the native
// platform layer, sound_setup_win32.cpp on the system's own calls. The simulator the host stands in for has a main window of class
// "FS98MAIN" and a registry key (kSimulatorKey, under HKEY_LOCAL_MACHINE) holding
// "PlayerName" and "path", the simulator folder whose Sound\ directory holds
// kelvo_solenoid.wav. configure() sets all of this up in the platform layer
// (platform/config.h) that the host and the modules it loads share, and chooses
// where DirectSound plays.
//
//   host::sound::Settings settings;                     // the build's default folder
//   settings.capture_folder = "out/sounds";             // headless: keep what is played
//   host::sound::configure(settings);                   // before placing the gauge
//   ... play ...
//   host::sound::captured_sounds();                     // out/sounds/sound-0001.wav, ...
//
// On Windows (gaugehost.exe) the window is a real hidden one, the key is the
// machine's own (a "path" already there is kept unless a folder is given, and
// clear() puts back what was there), and the module plays
// through the system's DirectSound; there is no capture folder.
//
// Call configure() before a gauge is placed: the player looks once, at install.
// A host that never calls it offers no main window, so the player stays silent.
// All calls run on the host's panel thread.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace host::sound {

constexpr const char* kMainWindowClass = "FS98MAIN";
constexpr const char* kMainWindowTitle = "gaugehost";
constexpr const char* kSimulatorKey = "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\7.0";

enum class Output {
  Automatic,  // the capture folder when one is given, else the audio device
  Device,     // the audio device (a PulseAudio server); none: the player stays silent
  Capture,    // only the capture folder
  None,       // no sound device at all: the player stays silent
};

struct Settings {
  // The "path" value: the simulator folder, written as the host's file names are
  // ('/' or '\' both separate folders). The player appends "\Sound\" itself, so a
  // folder ending in a separator reaches the file open with it doubled (harmless).
  std::string simulator_folder = default_simulator_folder();
  // The folder was named by the user (--sim-folder, $GAUGEHOST_SIM_FOLDER), not
  // left at the default: on Windows it is written over a "path" already there.
  bool simulator_folder_given = false;
  std::string player_name = "Pilot";  // "PlayerName": must exist; its text is never read
  bool main_window = true;            // false: no "FS98MAIN" window to find
  Output output = Output::Automatic;
  // Every sound played becomes a WAV file here (sound-0001.wav, ...), created on
  // demand. Used by Capture, and by Automatic when not empty.
  std::string capture_folder;
  // The sounds are numbered after the highest sound-NNNN.wav the folder holds
  // already (a session going on in a new process), not from sound-0001.wav.
  bool capture_after_existing = false;
  // Hears why a sound cannot play when the cause is the set-up (no audio server,
  // no sound file in the simulator folder, ...; on Windows only a simulator
  // folder the player cannot read: not there, or named outside the ANSI code page
  // with no short name): one line, without a prefix. The player stays
  // silent either way. Null: nothing is said.
  std::function<void(const std::string& why)> on_problem;

  // The folder this build generates, holding Sound/kelvo_solenoid.wav (a click).
  static std::string default_simulator_folder();
};

// Replaces the whole set-up: window, registry key (only its two values) and output.
void configure(const Settings& settings);
// Takes it all away again: no window, no key, no output.
void clear();
// The WAV files written since the last configure(), in the order played.
std::vector<std::string> captured_sounds();
// The sounds a module started since the last configure(): its buffer plays that
// succeeded, on whatever output.
unsigned sounds_started();
// True when the audio device (a PulseAudio server) answers; never starts one.
bool device_available();
// Whether this build can write what is played as WAV files (the native
// platform layer can; on Windows the system's DirectSound plays it).
bool can_capture();

}  // namespace host::sound
