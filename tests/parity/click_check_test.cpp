// The check of the recorded click (click_check.h) against the build's own click:
// what a faithful output gives passes, and each way a play can go wrong fails
// for its own reason.
#include "tests/parity/click_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using click_check::Sound;

Sound the_click() {
  Sound click;
  std::string error;
  EXPECT_TRUE(click_check::read_wav(GAUGESET_BINARY_DIR "/sim/Sound/kelvo_solenoid.wav", click, error)) << error;
  return click;
}

// The click as an output plays it: resampled (linearly) to 44.1 kHz.
std::vector<double> at_44k(const Sound& s) {
  std::vector<double> out;
  const double step = double(s.rate) / 44100;
  for (double t = 0; t + 1 < double(s.samples.size()); t += step) {
    size_t i = size_t(t);
    double f = t - double(i);
    out.push_back(s.samples[i] * (1 - f) + s.samples[i + 1] * f);
  }
  return out;
}

std::vector<double> silence(double seconds) { return std::vector<double>(size_t(seconds * 44100), 0.0); }

Sound recording(std::initializer_list<std::vector<double>> parts) {
  Sound s;
  s.rate = 44100;
  for (const auto& p : parts) s.samples.insert(s.samples.end(), p.begin(), p.end());
  return s;
}

std::vector<double> scaled(std::vector<double> v, double factor) {
  for (double& x : v) x *= factor;
  return v;
}

TEST(ClickCheck, WhatWasPlayedAgainstTheClick) {
  const Sound click = the_click();
  ASSERT_FALSE(click.samples.empty());
  const std::vector<double> played = at_44k(click);
  std::vector<double> tone(played.size());
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3 * std::sin(2 * M_PI * 440 * double(i) / 44100);
  std::vector<double> late(played.begin() + 4 * 44, played.end());        // the first 4 ms lost
  std::vector<double> cut(played.begin(), played.begin() + 45 * 44);      // stopped after 45 ms

  struct Row {
    const char* name;
    Sound heard;
    long started;
    bool ok;
    const char* why;  // the FAIL line's start, for a row that fails
  };
  const Row rows[] = {
      {"the click in silence", recording({silence(0.2), played, silence(0.3)}), 1, true, ""},
      {"the click, its start lost", recording({silence(0.2), late, silence(0.3)}), 1, true, ""},
      {"two clicks", recording({silence(0.2), played, silence(0.4), played, silence(0.3)}), 2, true, ""},
      {"nothing started, nothing heard", recording({silence(0.5)}), 0, true, ""},
      {"silence", recording({silence(0.5)}), 1, false, "FAIL: the recording is silent"},
      {"cut short", recording({silence(0.2), cut, silence(0.3)}), 1, false, "FAIL: burst 1 is not as long"},
      {"another sound", recording({silence(0.2), tone, silence(0.3)}), 1, false, "FAIL: burst 1 does not sound"},
      {"far too quiet", recording({silence(0.2), scaled(played, 0.1), silence(0.3)}), 1, false,
       "FAIL: the recording's loudest part"},
      {"one click of two", recording({silence(0.2), played, silence(0.3)}), 2, false, "FAIL: 1 burst(s)"},
      {"two clicks of one", recording({silence(0.2), played, silence(0.4), played, silence(0.3)}), 1, false,
       "FAIL: 2 burst(s)"},
      {"heard though nothing started", recording({silence(0.2), played, silence(0.3)}), 0, false,
       "FAIL: no sound was started"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    click_check::Verdict v = click_check::check(r.heard, click, r.started);
    EXPECT_EQ(v.ok, r.ok) << v.report;
    if (!r.ok) {
      EXPECT_NE(v.report.find(r.why), std::string::npos) << v.report;
    }
  }
}

// parec's file, stopped by a signal, may never get its sizes filled in.
TEST(ClickCheck, ReadsARecordingCutOff) {
  std::vector<uint8_t> file = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E',
                               'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,  // PCM, stereo
                               0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0,
                               'd', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF,
                               0x00, 0x40, 0x00, 0x40, 0x00, 0xC0, 0x00, 0x00};
  Sound s;
  std::string error;
  ASSERT_TRUE(click_check::decode_wav(file, s, error)) << error;
  EXPECT_EQ(s.rate, 44100u);
  ASSERT_EQ(s.samples.size(), 2u);
  EXPECT_DOUBLE_EQ(s.samples[0], 0.5);     // both channels at half scale
  EXPECT_DOUBLE_EQ(s.samples[1], -0.25);   // the channels mixed
}

}  // namespace
