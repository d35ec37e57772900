// The capture output: every sound played becomes a WAV file in a folder, named
// sound-0001.wav, sound-0002.wav, ... in the order the sounds start. A captured
// sound counts as playing for as long as its samples last.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/detail.h"
#include "platform/wave_writer.h"

namespace platform::detail {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> wave_file(const SoundFormat& format, const std::vector<uint8_t>& samples) {
  return platform::wave_file({.channels = format.channels,
                              .samples_per_second = format.samples_per_second,
                              .bits_per_sample = format.bits_per_sample,
                              .block_align = format.block_align},
                             samples);
}

class CaptureVoice final : public Voice {
 public:
  explicit CaptureVoice(Clock::time_point ends) : ends_(ends) {}
  bool playing() const override {
    bool held;
    if (capture_playing_override(held)) return held;
    return Clock::now() < ends_;
  }

 private:
  Clock::time_point ends_;
};

class CaptureOutput final : public Output {
 public:
  explicit CaptureOutput(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::unique_ptr<Voice> play(const SoundFormat& format, std::vector<uint8_t> samples) override {
    char name[32];
    std::snprintf(name, sizeof name, "sound-%04u.wav", next_number());
    std::filesystem::path path = folder_ / name;
    std::vector<uint8_t> file = wave_file(format, samples);
    // A sound that cannot be kept does not play: the host says why.
    auto cannot_write = [&](int error) {
      report_sound_problem("the captured sound " + path.string() + " cannot be written (" +
                           std::strerror(error) + ")");
      return nullptr;
    };
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return cannot_write(errno);
    bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    int error = errno;
    if (std::fclose(out) != 0 && written) {
      written = false;
      error = errno;
    }
    if (!written) {
      std::remove(path.c_str());  // no part of a sound left behind as if it were one
      return cannot_write(error);
    }
    note_captured_sound(path.string());
    auto duration = std::chrono::duration<double>(
        static_cast<double>(samples.size() / format.block_align) / format.samples_per_second);
    return std::make_unique<CaptureVoice>(Clock::now() +
                                          std::chrono::duration_cast<Clock::duration>(duration));
  }

 private:
  unsigned next_number();
  std::filesystem::path folder_;
};

}  // namespace

unsigned CaptureOutput::next_number() { return next_capture_number(); }

std::unique_ptr<Output> open_capture_output(const std::string& folder) {
  if (folder.empty()) return nullptr;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder, error)) return nullptr;
  return std::make_unique<CaptureOutput>(folder);
}

}  // namespace platform::detail
