// The host's audio choice and the captured sounds; the default simulator folder.
#include "platform/config.h"

#include "platform/detail.h"

namespace {

struct AudioState {
  platform::AudioOutput output = platform::AudioOutput::Automatic;
  std::string capture_folder;
  std::vector<std::string> captured;
  unsigned started = 0;
  std::function<void(const std::string&)> report_problem;
  std::string setup_problem;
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
  audio().setup_problem.clear();
}

bool audio_device_available() { return detail::pulse_server_answers(); }

std::vector<std::string> captured_sounds() { return audio().captured; }

unsigned sounds_started() { return audio().started; }

std::string default_simulator_folder() { return GAUGESET_SIM_DIR; }

void on_sound_problem(std::function<void(const std::string& why)> report) {
  audio().report_problem = std::move(report);
}

void set_sound_setup_problem(std::string why) { audio().setup_problem = std::move(why); }

namespace detail {

void note_captured_sound(const std::string& path) { audio().captured.push_back(path); }
unsigned captured_count() { return static_cast<unsigned>(audio().captured.size()); }
void note_sound_started() { ++audio().started; }

void report_sound_problem(const std::string& why) {
  if (audio().report_problem) audio().report_problem(why);
}

std::shared_ptr<Output> open_configured_output(std::string& why) {
  const AudioState& state = audio();
  why.clear();
  auto capture = [&]() -> std::shared_ptr<Output> {
    std::shared_ptr<Output> output = open_capture_output(state.capture_folder);
    if (!output)
      why = state.capture_folder.empty() ? "no capture folder is set"
                                         : "the capture folder " + state.capture_folder + " cannot be made";
    return output;
  };
  auto device = [&]() -> std::shared_ptr<Output> {
    std::shared_ptr<Output> output = open_pulse_output();
    if (!output) why = "no audio server answers";
    return output;
  };
  if (state.output != AudioOutput::None && !state.setup_problem.empty()) report_sound_problem(state.setup_problem);
  switch (state.output) {
    case AudioOutput::None:
      return nullptr;
    case AudioOutput::Capture:
      return capture();
    case AudioOutput::Device:
      return device();
    case AudioOutput::Automatic:
      if (!state.capture_folder.empty()) return capture();
      return device();
  }
  return nullptr;
}

}  // namespace detail
}  // namespace platform
