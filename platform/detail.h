// Shared pieces of the platform layer's implementation: the logged call that the
// failure switch can turn into a failure, the counts of what is held, and the
// audio backends behind DirectSound.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_subset.h"

namespace platform::detail {

// One call into the layer, logged from construction to destruction. `armed()`
// says the failure switch wants this call to fail; the call then reports its
// Windows failure and marks it with `failed()`.
class LoggedCall {
 public:
  explicit LoggedCall(const char* name, std::string detail = {});
  ~LoggedCall();
  LoggedCall(const LoggedCall&) = delete;
  LoggedCall& operator=(const LoggedCall&) = delete;
  bool armed() const { return armed_; }
  template <class T>
  T failed(T result) {
    failed_ = true;
    return result;
  }

 private:
  size_t index_;
  bool armed_;
  bool failed_ = false;
};

std::string lower(std::string_view text);

// Counts for platform_test::held().
size_t held_global_blocks();
size_t held_registry_keys();
size_t held_files();
size_t held_devices();
size_t held_buffers();
size_t held_playing();
bool window_exists(HWND window);
void free_all_blocks();  // memory.cpp, for platform_test::give_back_held
void close_all_keys();   // registry.cpp, likewise

// ---- audio backends -----------------------------------------------------
struct SoundFormat {
  uint16_t channels = 0;
  uint32_t samples_per_second = 0;
  uint16_t bits_per_sample = 0;
  uint16_t block_align = 0;
};

// A sound started on an output; destroying it stops the sound.
class Voice {
 public:
  virtual ~Voice() = default;
  virtual bool playing() const = 0;
};

class Output {
 public:
  virtual ~Output() = default;
  // Starts `samples` once; null when the output cannot play them.
  virtual std::unique_ptr<Voice> play(const SoundFormat& format, std::vector<uint8_t> samples) = 0;
};

// The output the current configuration names, or null when there is none (with
// `why` saying so, empty when the configuration asks for no output).
std::shared_ptr<Output> open_configured_output(std::string& why);
std::unique_ptr<Output> open_capture_output(const std::string& folder);  // audio_capture.cpp
std::unique_ptr<Output> open_pulse_output();                             // audio_pulse.cpp
bool pulse_server_answers();                                             // audio_pulse.cpp
void note_captured_sound(const std::string& path);                       // config.cpp
unsigned next_capture_number();                                          // config.cpp
void note_sound_started();                                               // config.cpp
bool capture_playing_override(bool& playing);                            // test_switches.cpp
void report_sound_problem(const std::string& why);                       // config.cpp

}  // namespace platform::detail
