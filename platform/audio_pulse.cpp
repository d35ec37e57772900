// The audio device output: each sound is a PulseAudio playback stream of its
// own, fed by a thread of its own, so sounds started together are heard together.
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/detail.h"

namespace platform::detail {
namespace {

constexpr std::chrono::milliseconds kLongestFinish{3000};

class PulseVoice final : public Voice {
 public:
  PulseVoice(pa_simple* stream, size_t chunk_bytes, std::vector<uint8_t> samples)
      : stream_(stream), chunk_bytes_(chunk_bytes), samples_(std::move(samples)) {
    thread_ = std::thread([this] { run(); });
  }
  // A sound still playing is let finish first, for at most kLongestFinish, as
  // gaugehost.exe lets the system's DirectSound finish it: a gauge killed right
  // after a click (the end of a scenario) does not cut it short.
  ~PulseVoice() override {
    const auto give_up = std::chrono::steady_clock::now() + kLongestFinish;
    while (!finished_ && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop_ = true;
    thread_.join();
    pa_simple_free(stream_);
  }
  bool playing() const override { return !finished_; }

 private:
  // Writes in small pieces so that a stop is heard at once, then lets the
  // stream play out.
  void run() {
    int error = 0;
    for (size_t at = 0; at < samples_.size() && !stop_; at += chunk_bytes_) {
      size_t bytes = std::min(chunk_bytes_, samples_.size() - at);
      if (pa_simple_write(stream_, samples_.data() + at, bytes, &error) < 0) break;
    }
    if (stop_) pa_simple_flush(stream_, &error);
    else pa_simple_drain(stream_, &error);
    finished_ = true;
  }

  pa_simple* stream_;
  size_t chunk_bytes_;
  std::vector<uint8_t> samples_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

class PulseOutput final : public Output {
 public:
  std::unique_ptr<Voice> play(const SoundFormat& format, std::vector<uint8_t> samples) override {
    pa_sample_spec sample_format{};
    sample_format.format = format.bits_per_sample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    sample_format.rate = format.samples_per_second;
    sample_format.channels = static_cast<uint8_t>(format.channels);
    // 10 ms pieces and about 50 ms of stream buffer: short sounds start and stop promptly.
    size_t chunk = std::max<size_t>(format.block_align, sample_format.rate / 100 * format.block_align);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(chunk * 5);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "gaugeset", PA_STREAM_PLAYBACK, nullptr, "sound",
                                      &sample_format, nullptr, &attr, &error);
    if (!stream) return nullptr;
    return std::make_unique<PulseVoice>(stream, chunk, std::move(samples));
  }
};

}  // namespace

bool pulse_server_answers() {
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return false;
  bool ready = false;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "gaugeset");
  if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    for (;;) {
      pa_context_state_t state = pa_context_get_state(context);
      if (state == PA_CONTEXT_READY) {
        ready = true;
        break;
      }
      if (!PA_CONTEXT_IS_GOOD(state) || pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
    }
    pa_context_disconnect(context);
  }
  if (context) pa_context_unref(context);
  pa_mainloop_free(loop);
  return ready;
}

std::unique_ptr<Output> open_pulse_output() {
  if (!pulse_server_answers()) return nullptr;
  return std::make_unique<PulseOutput>();
}

}  // namespace platform::detail
