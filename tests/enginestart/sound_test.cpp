// The engine start panel's solenoid sound, through the host: what a switch return
// plays, and how the panel goes on when the player fails.
#include <pulse/simple.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/enginestart/failure_rows.h"
#include "tests/enginestart/start_panel.h"
#include "tests/parity/click_check.h"

namespace start_panel {
namespace {

using Events = std::vector<uint32_t>;

class Sound : public StartPanel {};

TEST_F(Sound, SwitchReturnCapturesTheFilesSamples) {
  failure_rows::Scene scene(dir_);
  std::vector<uint8_t> file = wave_files::plain_wave(wave_files::samples(5000));
  scene.write_sound(file);
  settings_ = scene.settings;
  start();
  return_switch_1();
  std::vector<std::string> captured = host::sound::captured_sounds();
  ASSERT_EQ(captured.size(), 1u);
  std::vector<uint8_t> wav = wave_files::read(captured[0]);
  EXPECT_EQ(wave_files::data_of(wav), wave_files::data_of(file));
  EXPECT_TRUE(std::equal(file.begin() + 20, file.begin() + 36, wav.begin() + 20)) << "the file's format";
}

TEST_F(Sound, DefaultSimulatorFolderHoldsAShortClick) {
  ASSERT_EQ(settings_.simulator_folder, host::sound::Settings::default_simulator_folder());
  std::vector<uint8_t> file =
      wave_files::read(fs::path(settings_.simulator_folder) / "Sound" / "kelvo_solenoid.wav");
  std::vector<uint8_t> data = wave_files::data_of(file);
  ASSERT_FALSE(data.empty());
  EXPECT_LT(data.size(), 22050u) << "under half a second of 16-bit mono at 22050 Hz";
  start();
  return_switch_1();
  ASSERT_EQ(host::sound::captured_sounds().size(), 1u);
  EXPECT_EQ(wave_files::data_of(wave_files::read(host::sound::captured_sounds()[0])), data);
}

// Each row fails the player once; the panel goes on, silent for the module's life.
TEST_F(Sound, PanelGoesOnSilentAfterEveryFailure) {
  int case_number = 0;
  for (const failure_rows::Row& row : failure_rows::rows()) {
    SCOPED_TRACE(row.name);
    platform_test::reset();
    failure_rows::Scene scene(dir_ / std::to_string(case_number++));
    row.arrange(scene);
    settings_ = scene.settings;
    host::sound::configure(settings_);
    row.adjust();
    if (row.at_open) row.arm();
    host_ = std::make_unique<host::Host>();
    module_ = &host_->load(GAUGESET_MODULE_DIR "/enginestart.so");
    gauge_ = &host_->place(*module_);
    if (!row.at_open) {
      row.arm();
      return_switch_1();
      EXPECT_EQ(knob(1), 0.0) << "drawn at GRD in the frame of the return";
      EXPECT_EQ(frame(), (Events{kRun1, kRun2})) << "returned to OFF all the same";
    }
    EXPECT_EQ(failure_rows::held_text(platform_test::held()), failure_rows::held_text(row.held));

    // Later returns, also after a new install, play nothing and touch nothing.
    platform_test::clear_failures();
    for (int install = 0; install < 2; ++install) {
      SCOPED_TRACE("install " + std::to_string(install + 1));
      if (install) reinstall();
      platform_test::clear_call_log();
      click(kSwitch1Down);
      set(kPower, 28.0);
      set(kSpeed1, 50.0);
      EXPECT_EQ(frame(), (Events{kStarter1, kRun2}));
      EXPECT_EQ(frame(), (Events{kRun1, kRun2}));
      EXPECT_EQ(knob(1), 1.0);
      EXPECT_TRUE(platform_test::call_log().empty());
      set(kSpeed1, 0.0);
    }
    EXPECT_TRUE(host::sound::captured_sounds().empty());
    host_.reset();
    EXPECT_EQ(failure_rows::held_text(platform_test::held()), failure_rows::held_text({}))
        << "kill gave back everything";
  }
}

TEST_F(Sound, OpenThatFailedStaysFailedAtALaterInstall) {
  settings_.main_window = false;
  start();
  settings_.main_window = true;
  host::sound::configure(settings_);
  platform_test::clear_call_log();
  reinstall();
  EXPECT_EQ(calls_named("DirectSoundCreate"), 1u) << "the later open succeeds";
  return_switch_1();
  EXPECT_EQ(calls_named("mmioOpenA"), 0u);
  EXPECT_EQ(sounds_started(), 0u);
}

TEST_F(Sound, KillAfterAPlayFreesTheFolderThenReleasesTheBufferThenTheDevice) {
  start();
  return_switch_1();
  ASSERT_EQ(sounds_started(), 1u);
  platform_test::clear_call_log();
  host_->remove(*gauge_);
  EXPECT_EQ(platform_test::call_names(),
            (std::vector<std::string>{"GlobalFree", "IDirectSoundBuffer::Release", "IDirectSound::Release"}));
  EXPECT_EQ(failure_rows::held_text(platform_test::held()), failure_rows::held_text({}));
}

// The audio device: a PulseAudio server when one runs (tests/platform/with_pulse.sh starts one).
class DeviceSound : public StartPanel {
 protected:
  void SetUp() override {
    StartPanel::SetUp();
    settings_.output = host::sound::Output::Device;
    settings_.capture_folder.clear();
  }
};

TEST_F(DeviceSound, SwitchReturnPlaysOnTheDevice) {
  if (!host::sound::device_available()) GTEST_SKIP() << "no PulseAudio server running";
  start();
  return_switch_1();
  EXPECT_EQ(sounds_started(), 1u);
  EXPECT_EQ(platform_test::held().buffers, 1u);
  host_->remove(*gauge_);  // lets the sound finish if it still plays
  EXPECT_EQ(failure_rows::held_text(platform_test::held()), failure_rows::held_text({}));
}

// A null sink of the test's own, where this process's sounds go ($PULSE_SINK
// names the sink a stream without a device plays on): sounds that other tests
// play at the same time are not heard in it.
class PrivateSink {
 public:
  PrivateSink() : name_("enginestart_tests_" + std::to_string(::getpid())) {
    if (std::FILE* out = ::popen(("pactl load-module module-null-sink sink_name=" + name_ + " 2>/dev/null").c_str(), "r")) {
      if (std::fscanf(out, "%u", &module_) != 1) module_ = kNone;
      ::pclose(out);
    }
    if (module_ != kNone) ::setenv("PULSE_SINK", name_.c_str(), 1);
  }
  ~PrivateSink() {
    if (module_ == kNone) return;
    ::unsetenv("PULSE_SINK");
    std::system(("pactl unload-module " + std::to_string(module_) + " 2>/dev/null").c_str());
  }
  bool made() const { return module_ != kNone; }
  std::string monitor() const { return name_ + ".monitor"; }

 private:
  static constexpr unsigned kNone = ~0u;
  std::string name_;
  unsigned module_ = kNone;
};

// What a sink plays, recorded from its monitor: 16-bit mono at 44100 samples a
// second. The server keeps what comes in while the test does something else,
// until it is read.
class SinkRecording {
 public:
  explicit SinkRecording(const std::string& monitor) {
    const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
    stream_ = pa_simple_new(nullptr, "enginestart_tests", PA_STREAM_RECORD, monitor.c_str(), "recording", &format,
                            nullptr, nullptr, nullptr);
  }
  ~SinkRecording() {
    if (stream_) pa_simple_free(stream_);
  }
  bool open() const { return stream_; }
  // Reads the next `seconds` of it.
  bool listen(double seconds) {
    std::vector<int16_t> piece(size_t(seconds * kRate));
    if (pa_simple_read(stream_, piece.data(), piece.size() * sizeof(int16_t), nullptr) < 0) return false;
    for (int16_t sample : piece) sound_.samples.push_back(sample / 32768.0);
    return true;
  }
  const click_check::Sound& sound() const { return sound_; }

 private:
  static constexpr uint32_t kRate = 44100;
  pa_simple* stream_ = nullptr;
  click_check::Sound sound_{kRate, {}};
};

// The scenario's end kills the gauge right after the switch returns with its
// click: the click is heard whole all the same, as under gaugehost.exe.
TEST_F(DeviceSound, AClickIsHeardWholeWhenTheGaugeIsRemovedRightAfterIt) {
  if (!host::sound::device_available()) GTEST_SKIP() << "no PulseAudio server running";
  PrivateSink sink;
  ASSERT_TRUE(sink.made()) << "pactl cannot load a null sink";
  SinkRecording recording(sink.monitor());
  ASSERT_TRUE(recording.open());
  ASSERT_TRUE(recording.listen(0.2)) << "the recording is under way";
  start();
  return_switch_1();
  ASSERT_EQ(sounds_started(), 1u);
  host_->remove(*gauge_);
  click_check::Sound click;
  std::string error;
  ASSERT_TRUE(click_check::read_wav(settings_.simulator_folder + "/Sound/kelvo_solenoid.wav", click, error))
      << error;
  // A null sink starts a sound only once the block it is playing ends (up to
  // two seconds, more on a loaded machine): the recording is read on until it
  // holds the whole click, then a little longer, so a second one would show.
  // The half minute bounds a sound that never comes.
  click_check::Verdict verdict;
  for (int piece = 0; piece < 300 && !verdict.ok; ++piece) {
    ASSERT_TRUE(recording.listen(0.1));
    verdict = click_check::check(recording.sound(), click, 1);
  }
  ASSERT_TRUE(recording.listen(0.3));
  verdict = click_check::check(recording.sound(), click, 1);
  EXPECT_TRUE(verdict.ok) << verdict.report;
}

TEST_F(DeviceSound, WithoutAServerThePanelIsSilent) {
  const char* old = std::getenv("PULSE_SERVER");
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("PULSE_SERVER", ("unix:" + (dir_ / "no-server").string()).c_str(), 1);
  start();
  if (saved) ::setenv("PULSE_SERVER", saved->c_str(), 1);
  else ::unsetenv("PULSE_SERVER");
  EXPECT_EQ(platform_test::held().devices, 0u) << "DirectSoundCreate failed";
  return_switch_1();
  EXPECT_EQ(knob(1), 0.0);
  EXPECT_EQ(frame(), (Events{kRun1, kRun2}));
  EXPECT_EQ(sounds_started(), 0u);
}

}  // namespace
}  // namespace start_panel
