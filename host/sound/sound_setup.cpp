// The host's sound set-up on the shared platform layer.
#include "host/sound/sound_setup.h"

#include "platform/config.h"

namespace host::sound {

std::string Settings::default_simulator_folder() { return platform::default_simulator_folder(); }

void configure(const Settings& settings) {
  clear();
  if (settings.main_window) platform::register_window(kMainWindowClass, kMainWindowTitle);
  platform::registry_set_string(HKEY_LOCAL_MACHINE, kSimulatorKey, "PlayerName", settings.player_name);
  platform::registry_set_string(HKEY_LOCAL_MACHINE, kSimulatorKey, "path", settings.simulator_folder);
  platform::AudioOutput output = platform::AudioOutput::Automatic;
  switch (settings.output) {
    case Output::Automatic: output = platform::AudioOutput::Automatic; break;
    case Output::Device: output = platform::AudioOutput::Device; break;
    case Output::Capture: output = platform::AudioOutput::Capture; break;
    case Output::None: output = platform::AudioOutput::None; break;
  }
  platform::set_audio_output(output, settings.capture_folder);
  platform::on_sound_problem(settings.on_problem);
}

void clear() {
  platform::unregister_window(kMainWindowClass);
  platform::registry_remove_key(HKEY_LOCAL_MACHINE, kSimulatorKey);
  platform::set_audio_output(platform::AudioOutput::None);
  platform::on_sound_problem(nullptr);
}

std::vector<std::string> captured_sounds() { return platform::captured_sounds(); }

unsigned sounds_started() { return platform::sounds_started(); }

bool device_available() { return platform::audio_device_available(); }

bool can_capture() { return true; }

}  // namespace host::sound
