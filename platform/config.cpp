// The host's audio choice and the captured sounds; the default simulator folder.
#include "platform/config.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/detail.h"

namespace {

struct AudioState {
  platform::AudioOutput output = platform::AudioOutput::Automatic;
  std::string capture_folder;
  std::vector<std::string> captured;
  unsigned numbered_before = 0;  // the sounds are numbered after this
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

// The number of a captured sound's file name (sound-NNNN.wav), or 0.
unsigned capture_number(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  unsigned number = 0;
  int end = 0;
  return std::sscanf(name.c_str(), "sound-%u.wav%n", &number, &end) == 1 && size_t(end) == name.size() ? number : 0;
}

// The highest N of the sound-NNNN.wav files in `folder`; 0 without one.
unsigned highest_capture_number(const std::string& folder) {
  unsigned highest = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    highest = std::max(highest, capture_number(entry.path()));
  return highest;
}

// Removes the sound-NNNN.wav files an earlier run captured into `folder`, so
// that a run capturing fewer sounds does not leave the later ones of the
// earlier run beside its own. Other files, and folders, stay.
void remove_earlier_captures(const std::string& folder) {
  std::error_code error;
  std::vector<std::filesystem::path> earlier;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code kind;
    if (capture_number(entry.path()) > 0 && entry.is_regular_file(kind)) earlier.push_back(entry.path());
  }
  for (const auto& path : earlier) std::filesystem::remove(path, error);
}

void set_audio_output(AudioOutput output, std::string capture_folder, bool after_existing) {
  audio().output = output;
  if (!after_existing && !capture_folder.empty()) remove_earlier_captures(capture_folder);
  audio().numbered_before = after_existing && !capture_folder.empty() ? highest_capture_number(capture_folder) : 0;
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
unsigned next_capture_number() { return audio().numbered_before + static_cast<unsigned>(audio().captured.size()) + 1; }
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
