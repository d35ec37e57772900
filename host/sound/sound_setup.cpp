// The host's sound set-up on the shared platform layer.
#include "host/sound/sound_setup.h"

#include "platform/config.h"

namespace host::sound {

namespace {
constexpr size_t kLongestFileName = 259;  // MAX_PATH less the terminator
}  // namespace

std::string Settings::default_simulator_folder() { return platform::default_simulator_folder(); }

// clear() runs first, so a second call starts from nothing: with main_window false, a window
// registered by an earlier call is gone and stays gone. simulator_folder_given plays no part here,
// as the folder is written whether or not the user named it.
void configure(const Settings& settings) {
  clear();
  if (settings.main_window) platform::register_window(kMainWindowClass, kMainWindowTitle);
  platform::registry_set_string(HKEY_LOCAL_MACHINE, kSimulatorKey, "PlayerName", settings.player_name);
  platform::registry_set_string(HKEY_LOCAL_MACHINE, kSimulatorKey, "path", settings.simulator_folder);
  // The switch has no default label, so a value outside Output keeps this starting choice; a new
  // Output value needs its own case here.
  platform::AudioOutput output = platform::AudioOutput::Automatic;
  switch (settings.output) {
    case Output::Automatic: output = platform::AudioOutput::Automatic; break;
    case Output::Device: output = platform::AudioOutput::Device; break;
    case Output::Capture: output = platform::AudioOutput::Capture; break;
    case Output::None: output = platform::AudioOutput::None; break;
  }
  platform::set_audio_output(output, settings.capture_folder, settings.capture_after_existing);
  // The player's file names (the folder, "\Sound\", the file) fit 259 bytes,
  // as a Windows file name must; past that it falls silent without a word.
  const std::string sound_file = "\\Sound\\kelvo_solenoid.wav";
  // The sound's part is 25 bytes, so a folder of up to 234 fits (234 + 25 = 259) and one of 235 is
  // reported. A separator ending the folder counts as well.
  const size_t name_bytes = settings.simulator_folder.size() + sound_file.size();
  if (name_bytes > kLongestFileName)
    platform::set_sound_setup_problem("the simulator folder " + settings.simulator_folder +
                                      " is too long: with " + sound_file + " the sound's file name takes " +
                                      std::to_string(name_bytes) + " bytes, more than the " +
                                      std::to_string(kLongestFileName) + " a Windows file name may have");
  platform::on_sound_problem(settings.on_problem);
}

// Also the first step of configure(), even when nothing has been set up yet, so each call here has
// to accept having nothing to remove.
void clear() {
  platform::unregister_window(kMainWindowClass);
  platform::registry_remove_key(HKEY_LOCAL_MACHINE, kSimulatorKey);
  platform::set_audio_output(platform::AudioOutput::None);
  platform::on_sound_problem(nullptr);
}

std::vector<std::string> captured_sounds() { return platform::captured_sounds(); }

unsigned sounds_started() { return platform::sounds_started(); }

bool device_available() { return platform::audio_device_available(); }

// Tells what the build can do, not whether the current settings capture anything.
bool can_capture() { return true; }

}  // namespace host::sound
