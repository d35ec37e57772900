// The scenario log: under each line run, what it changed (events, tokens,
// element states, sounds), so that two runs, on the .so and on the .gau
// modules, compare line by line; and play without pictures, for a build that
// has no renderer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/renderer.h"
#include "host/scenario/scenario.h"
#include "host/sound/sound_setup.h"

namespace fs = std::filesystem;

namespace {

struct Played {
  int code = 0;
  std::string err, log;
};

// Runs `text` as DIR/test.scn with its output in DIR, DIR a folder of the test's own.
Played play(const std::string& text, bool pictures = true) {
  fs::path dir = fs::path(GAUGESET_BINARY_DIR) / "scenario_test_out" / "log" /
                 testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::remove_all(dir);
  std::ostringstream out, err;
  scenario::Options options;
  options.module_dirs = {GAUGESET_MODULE_DIR};
  options.panels_dir = GAUGESET_SOURCE_DIR "/panels";
  options.output_dir = dir.string();
  options.out = &out;
  options.err = &err;
  options.pictures = pictures;
  options.sounds_started = [] { return host::sound::sounds_started(); };
  Played r;
  r.code = scenario::run_text("test.scn", text, options);
  r.err = err.str();
  std::ifstream in(dir / "test.log");
  std::stringstream log;
  log << in.rdbuf();
  r.log = log.str();
  return r;
}

// The entries logged under line `line` of test.scn (empty when the line did not run).
std::string under(const std::string& log, int line) {
  std::string head = "test.scn:" + std::to_string(line) + ": ";
  size_t at = log.find("\n" + head);
  if (log.rfind(head, 0) == 0) at = 0;
  else if (at == std::string::npos) return "(line " + std::to_string(line) + " did not run)";
  else ++at;
  at = log.find('\n', at);
  if (at == std::string::npos) return "";
  size_t end = at + 1;
  while (end < log.size() && log[end] == ' ') end = log.find('\n', end) + 1;
  return log.substr(at + 1, end - at - 1);
}

TEST(ScenarioLog, EachLineListsWhatItChanged) {
  // The engine start panel: switch 1 to GRD, the starter runs, the switch comes
  // back by itself with its click (captured, so the device plays nothing).
  fs::path sounds = fs::path(GAUGESET_BINARY_DIR) / "scenario_test_out" / "log" / "sounds";
  host::sound::Settings settings;
  settings.output = host::sound::Output::Capture;
  settings.capture_folder = sounds.string();
  host::sound::configure(settings);
  Played r = play(
      "module enginestart\n"           // 1
      "set 753 = 28\n"                 // 2: panel power
      "set 10 = 1\n"                   // 3: panel lights
      "frames 1\n"                     // 4
      "frames 1\n"                     // 5: nothing changes
      "click 50 70\n"                  // 6: one step toward GRD
      "frames 1\n"                     // 7
      "frames 40\n"                    // 8: the engine spins up, the switch returns
      "set 753 = 0\n"                  // 9
      "frames 1\n");                   // 10: the lettering goes dark
  host::sound::clear();
  ASSERT_EQ(r.code, 0) << r.err;
  struct Row {
    int line;
    const char* entries;  // exactly what is logged under it
  } rows[] = {
      {1,
       "  token 1000 = 1\n"
       "  root static flags=0x1 not drawn\n"
       "  root/0 static flags=0x7 not drawn\n"
       "  root/0/0 icon value=0 flags=0x3 not drawn\n"
       "  root/0/0/0 icon value=0 flags=0x3 not drawn\n"},
      {2, "  token 753 = 28\n"},
      {4,
       "  event 65929=0\n  event 65935=0\n"
       "  root static flags=0x1 drawn\n"
       "  root/0 static flags=0x7 drawn\n"
       "  root/0/0 icon value=1 flags=0x3 drawn\n"
       "  root/0/0/0 icon value=1 flags=0x3 drawn\n"},
      {5, "  event 65929=0\n  event 65935=0\n"},
      {6, ""},
      {7, "  event 66300=0\n  event 65935=0\n  token 625 = 2\n  root/0/0 icon value=0 flags=0x3 drawn\n"},
      {10, "  event 65929=0\n  event 65935=0\n  token 625 = 24\n  root/0 static flags=0x40000007 not drawn\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("line " + std::to_string(row.line));
    EXPECT_EQ(under(r.log, row.line), row.entries) << r.log;
  }
  // The return to OFF and its click, once, at the line that ran those frames.
  std::string returned = under(r.log, 8);
  EXPECT_NE(returned.find("  root/0/0 icon value=1 flags=0x3 drawn\n"), std::string::npos) << returned;
  EXPECT_NE(returned.find("  sound 1 started\n"), std::string::npos) << returned;
  EXPECT_EQ(r.log.find("  sound 2 started"), std::string::npos) << r.log;
}

TEST(ScenarioLog, TextsAndPanelGaugesByName) {
  Played r = play(
      "panel default\n"   // 1
      "frames 1\n"        // 2
      "set 304 = 1300\n"  // 3
      "frames 1\n");      // 4
  ASSERT_EQ(r.code, 0) << r.err;
  // The panel's own events, and its gauges' elements named by gauge.
  std::string first = under(r.log, 2);
  EXPECT_EQ(first.rfind("  event 65929=0\n  event 65935=0\n", 0), 0u) << first;
  EXPECT_NE(first.find("  fuelqty:root/1 string value="), std::string::npos) << first;
  EXPECT_NE(first.find(" text=\" 8185\" flags=0x"), std::string::npos) << first;
  // Only the readout the new token moves changes (and the events of the frame).
  std::string second = under(r.log, 4);
  EXPECT_NE(second.find("  fuelqty:root/1 string value=8581.949999999999 text=\" 8581\" flags=0x6 drawn\n"),
            std::string::npos)
      << second;
  EXPECT_EQ(second.find("fuelqty:root/0 "), std::string::npos) << second;
  EXPECT_EQ(second.find("hydpress:"), std::string::npos) << second;
}

TEST(ScenarioLog, WithoutPicturesSnapshotsAndPixelsAreLoggedNotDone) {
  const char* text =
      "module yoketoggle\n"
      "frames 1\n"
      "snapshot yoke\n"
      "expect pixel 18 9 = 0x123456\n"  // not the button's colour: not checked
      "expect token 1000 = 1\n";
  Played r = play(text, false);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(under(r.log, 3), "  snapshot yoke (not written)\n");
  EXPECT_EQ(under(r.log, 4), "  pixel not checked (no pictures)\n");
  fs::path dir = fs::path(GAUGESET_BINARY_DIR) / "scenario_test_out" / "log" /
                 "WithoutPicturesSnapshotsAndPixelsAreLoggedNotDone";
  EXPECT_FALSE(fs::exists(dir / "yoke.png"));
  // With pictures the same pixel expectation is checked, and fails.
  EXPECT_EQ(play(text, true).code, scenario::kExpectationFailed);
}

TEST(ScenarioLog, WithoutARendererPicturesAreRefusedBeforeAnythingRuns) {
  const host::Renderer* linked = host::renderer();
  host::set_renderer(nullptr);
  struct Row {
    const char* text;
    const char* message;
  } rows[] = {
      {"module yoketoggle\nframes 1\nsnapshot yoke\n",
       "gaugehost: test.scn:3: snapshot needs the renderer, which the win32 build of gaugehost does not have "
       "(play --no-pictures logs it instead)"},
      {"module yoketoggle\nframes 1\nexpect pixel 0 0 clear\n",
       "gaugehost: test.scn:3: expect pixel needs the renderer, which the win32 build of gaugehost does not "
       "have (play --no-pictures logs it instead)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Played refused = play(row.text);
    EXPECT_EQ(refused.code, scenario::kBadInput);
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), row.message);
    EXPECT_EQ(refused.log.find("test.scn:1:"), std::string::npos) << refused.log;
    EXPECT_EQ(play(row.text, false).code, scenario::kPassed);
  }
  host::set_renderer(linked);
}

}  // namespace
