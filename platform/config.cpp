// The host's audio choice and the captured sounds; the default simulator folder.
#include "platform/config.h"

#include "platform/detail.h"

namespace {

struct AudioState {
  platform::AudioOutput output = platform::AudioOutput::Automatic;
  std::string capture_folder;
  std::vector<std::string> captured;
  unsigned started = 0;
};

AudioState& audio() {
  static AudioState state;
  return state;
}

}  // namespace

namespace platform {

void set_audio_output(AudioOutput output, std::string capture_folder) {
  audio().output = output;
  audio().capture_folder = std::move(capture_folder);
  audio().captured.clear();
  audio().started = 0;
}

bool audio_device_available() { return detail::pulse_server_answers(); }

std::vector<std::string> captured_sounds() { return audio().captured; }

unsigned sounds_started() { return audio().started; }

std::string default_simulator_folder() { return GAUGESET_SIM_DIR; }

namespace detail {

void note_captured_sound(const std::string& path) { audio().captured.push_back(path); }
unsigned captured_count() { return static_cast<unsigned>(audio().captured.size()); }
void note_sound_started() { ++audio().started; }

std::shared_ptr<Output> open_configured_output() {
  const AudioState& state = audio();
  switch (state.output) {
    case AudioOutput::None:
      return nullptr;
    case AudioOutput::Capture:
      return open_capture_output(state.capture_folder);
    case AudioOutput::Device:
      return open_pulse_output();
    case AudioOutput::Automatic:
      if (!state.capture_folder.empty()) return open_capture_output(state.capture_folder);
      return open_pulse_output();
  }
  return nullptr;
}

}  // namespace detail
}  // namespace platform
