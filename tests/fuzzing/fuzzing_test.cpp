// Fuzzing: the planted readout overrun is found within the default steps and
// the scenario written for it replays it; each invariant catches its fault;
// the module's own key events are those its areas and its probe show; and
// the steps follow from the seed alone, hostile values among them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/raster/bmp.h"
#include "host/scenario/fuzz.h"
#include "host/scenario/invariants.h"
#include "host/scenario/scenario.h"

namespace fs = std::filesystem;

namespace {

std::string shipped(const std::string& name) { return std::string(GAUGESET_MODULE_DIR) + "/" + name + ".so"; }
std::string fixture(const std::string& name) { return std::string(GAUGESET_FIXTURE_DIR) + "/" + name + ".so"; }

fs::path scratch() {
  return fs::path(GAUGESET_BINARY_DIR "/scratch") /
         (std::string("fuzzing_") + testing::UnitTest::GetInstance()->current_test_info()->name());
}

struct CommandRun {
  int code = -1;
  std::string out, err;
};

CommandRun gaugehost(const std::string& args) {
  fs::create_directories(scratch());
  std::string out = (scratch() / "out.txt").string(), err = (scratch() / "err.txt").string();
  int status = std::system((std::string(GAUGEHOST) + " " + args + " >" + out + " 2>" + err).c_str());
  CommandRun r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::stringstream so, se;
  so << std::ifstream(out).rdbuf();
  se << std::ifstream(err).rdbuf();
  r.out = so.str();
  r.err = se.str();
  return r;
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

const char* kOverrun = "root/0: the string callback wrote 1 byte past its 4-byte buffer and no NUL within it";

// Plays a scenario a fuzz run wrote (`play ARGS`): it must break the overrun
// fixture's invariant again, named after `prefix` (a panel's "GAUGE:").
CommandRun expect_replay_breaks(const std::string& args, const std::string& prefix = "") {
  CommandRun replay = gaugehost("play " + args);
  EXPECT_EQ(replay.code, 1) << replay.err;
  EXPECT_NE(replay.err.find(": invariant broken: " + prefix + kOverrun), std::string::npos) << replay.err;
  return replay;
}

TEST(Fuzzing, FindsThePlantedOverrunAndItsScenarioReplaysIt) {
  for (const char* seed : {"1", "77", "0xC0FFEE"}) {
    SCOPED_TRACE(seed);
    fs::remove_all(scratch());
    CommandRun fuzz = gaugehost(std::string("play --fuzz ") + seed + " " + fixture("fuzz_overrun") + " -o " +
                                scratch().string());
    ASSERT_EQ(fuzz.code, 1) << fuzz.out << fuzz.err;
    const std::string name = "fuzz-fuzz_overrun-" + std::to_string(std::stoull(seed, nullptr, 0)) + ".scn";
    const fs::path written = scratch() / name;
    EXPECT_NE(fuzz.err.find("gaugehost: fuzz seed " + std::to_string(std::stoull(seed, nullptr, 0)) + ", step "),
              std::string::npos) << fuzz.err;
    EXPECT_NE(fuzz.err.find(std::string(" of 200 broke an invariant: ") + kOverrun), std::string::npos) << fuzz.err;
    EXPECT_NE(fuzz.err.find("gaugehost: wrote " + written.string()), std::string::npos) << fuzz.err;
    ASSERT_TRUE(fs::exists(written));

    // Shrunk to what the fault needs: a value for token 7 and a frame.
    std::vector<std::string> steps;
    for (const std::string& l : lines_of(written))
      if (!l.empty() && l[0] != '#' && l.rfind("module ", 0) != 0 && l != "check invariants") steps.push_back(l);
    ASSERT_EQ(steps.size(), 2u) << fuzz.err;
    EXPECT_EQ(steps[0].rfind("set 7 = ", 0), 0u) << steps[0];
    EXPECT_EQ(steps[1].rfind("frames ", 0), 0u) << steps[1];

    CommandRun replay = expect_replay_breaks(written.string());
    EXPECT_NE(replay.err.find(written.string() + ":"), std::string::npos) << replay.err;
  }
}

// Module code that ends a fuzz run in its probe, before the first step, is
// said to have done so, with what the probe was doing; the scenario file is
// left holding what plays the probe again, and `play` of it runs into the same
// call, at its `check invariants` line. A target that is refused rather than
// crashing leaves an earlier run's file as it was.
TEST(Fuzzing, ACrashInTheProbeSaysSoAndLeavesAScenarioThatRunsIntoIt) {
  fs::remove_all(scratch());
  const fs::path dir = scratch() / "out";
  struct Case {
    const char* fixture;
    const char* call;
    const char* doing;
  } cases[] = {
      {"misbehaving_loading", "loading", "loading it"},
      {"misbehaving_install", "install_routine", "placing its gauge"},
      {"misbehaving_update", "update_routine", "its first frames"},
      {"misbehaving_mouse", "mouse callback of area 0", "finding its own key events: frames and a press on each mouse area"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const fs::path file = dir / ("fuzz-" + std::string(c.fixture) + "-5.scn");
    CommandRun crash = gaugehost("play --fuzz 5 --steps 20 " + fixture(c.fixture) + " -o " + dir.string());
    EXPECT_EQ(crash.code, 3) << crash.err;
    EXPECT_NE(crash.err.find("gaugehost: module " + fixture(c.fixture) + " "), std::string::npos) << crash.err;
    EXPECT_NE(crash.err.find(std::string(" in ") + c.call + " before the first step, as the fuzz run probed the module (" +
                             c.doing + "); gaugehost play " + file.string() + " runs into it again\n"),
              std::string::npos)
        << crash.err;
    ASSERT_TRUE(fs::is_regular_file(file));
    CommandRun replay = gaugehost("play " + file.string());
    EXPECT_EQ(replay.code, 3) << replay.err;
    EXPECT_NE(replay.err.find("gaugehost: " + file.string() + ":2: module " + fixture(c.fixture) + " "), std::string::npos)
        << replay.err;
    EXPECT_NE(replay.err.find(std::string(" in ") + c.call +
                              " before the first line ran, as check invariants probed it for its own key events\n"),
              std::string::npos)
        << replay.err;
  }
  const fs::path not_module = scratch() / "text.so", kept = dir / "fuzz-text-5.scn";
  std::ofstream(not_module) << "not a module";
  std::ofstream(kept) << "# an earlier run's scenario\n";
  CommandRun refused = gaugehost("play --fuzz 5 " + not_module.string() + " -o " + dir.string());
  EXPECT_EQ(refused.code, 2) << refused.err;
  EXPECT_EQ(lines_of(kept), std::vector<std::string>{"# an earlier run's scenario"});
}

// A module or panel in a folder whose name holds a blank or a #: the written
// scenario quotes its path, and replays.
// Module code that ends a fuzz run (a crash on a NaN token here) is reported
// by the line of the scenario file being run: that file is there, and `play`
// of it runs into the crash again at the same line. A run that breaks nothing
// leaves the file as it was: an earlier run's scenario, or none.
TEST(Fuzzing, ACrashLeavesTheScenarioItsMessageNames) {
  fs::remove_all(scratch());
  const fs::path dir = scratch() / "out", file = dir / "fuzz-misbehaving_nan-1.scn";
  // A watchdog long enough for a sanitizer build's report of the crash on a
  // loaded machine: within the default one the two runs could end differently.
  CommandRun crash =
      gaugehost("--timeout 60 play --fuzz 1 --steps 200 " + fixture("misbehaving_nan") + " -o " + dir.string());
  EXPECT_EQ(crash.code, 3) << crash.err;
  // The supervisor's line (under ASan after the sanitizer's report).
  const std::string named = "gaugehost: " + file.string() + ":";
  const size_t at = crash.err.find(named);
  ASSERT_NE(at, std::string::npos) << crash.err;
  const std::string message = crash.err.substr(at, crash.err.find('\n', at) + 1 - at);
  EXPECT_NE(message.find("in value callback of root/0\n"), std::string::npos) << message;
  ASSERT_TRUE(fs::is_regular_file(file));
  CommandRun replay = gaugehost("--timeout 60 play " + file.string());
  EXPECT_EQ(replay.code, 3) << replay.err;
  EXPECT_NE(replay.err.find(message), std::string::npos) << replay.err << "\nnot the fuzz run's\n" << message;

  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "an earlier scenario" : "none");
    const fs::path kept = dir / "fuzz-hydpress-1.scn";
    fs::remove(kept);
    if (earlier) std::ofstream(kept) << "# an earlier run's scenario\n";
    CommandRun clean = gaugehost("play --fuzz 1 --steps 20 hydpress -o " + dir.string());
    EXPECT_EQ(clean.code, 0) << clean.err;
    EXPECT_EQ(fs::exists(kept), earlier);
    if (earlier) {
      EXPECT_EQ(lines_of(kept), std::vector<std::string>{"# an earlier run's scenario"});
    }
  }
}

TEST(Fuzzing, TargetPathsWithBlanksAreQuotedInTheScenario) {
  fs::remove_all(scratch());
  const fs::path folder = scratch() / "my gauges #2";
  fs::create_directories(folder);
  fs::copy_file(fixture("fuzz_overrun"), folder / "fuzz_overrun.so");
  std::ofstream(folder / "one.panel") << "panel \"One\"\nsize 100x100\ngauge ./fuzz_overrun.so at 0,0\n";
  for (const char* target : {"fuzz_overrun.so", "one.panel"}) {
    SCOPED_TRACE(target);
    const fs::path out = scratch() / "out dir";
    CommandRun fuzz = gaugehost("play --fuzz 1 '" + (folder / target).string() + "' -o '" + out.string() + "'");
    ASSERT_EQ(fuzz.code, 1) << fuzz.out << fuzz.err;
    const fs::path written = out / ("fuzz-" + fs::path(target).stem().string() + "-1.scn");
    const std::vector<std::string> lines = lines_of(written);
    const bool panel = fs::path(target).extension() == ".panel";
    const std::string header = std::string(panel ? "panel" : "module") + " \"" + (folder / target).string() + "\"";
    EXPECT_NE(std::find(lines.begin(), lines.end(), header), lines.end()) << header;
    expect_replay_breaks("'" + written.string() + "'", panel ? "fuzz_overrun:" : "");
  }
}

// The scenario a broken invariant writes, where it cannot be written: a
// folder in its place is bad input before the run; a name the system refuses
// (too long) after the run still prints what broke and the scenario itself,
// which replays it. Neither is a success.
TEST(Fuzzing, AScenarioThatCannotBeWrittenIsNotLost) {
  fs::remove_all(scratch());
  fs::create_directories(scratch() / "out" / "fuzz-fuzz_overrun-1.scn");
  CommandRun folder = gaugehost("play --fuzz 1 " + fixture("fuzz_overrun") + " -o " + (scratch() / "out").string());
  EXPECT_EQ(folder.code, 2);
  EXPECT_EQ(folder.err, "gaugehost: " + (scratch() / "out" / "fuzz-fuzz_overrun-1.scn").string() +
                            ": is a folder, not a file (a broken invariant's scenario is written there)\n");

  // fuzz-NAME-1.scn is 256 bytes long, one past what a file name may be.
  const fs::path module = scratch() / (std::string(245, 'g') + ".so");
  fs::copy_file(fixture("fuzz_overrun"), module);
  CommandRun fuzz = gaugehost("play --fuzz 1 " + module.string() + " -o " + (scratch() / "out").string());
  EXPECT_EQ(fuzz.code, 2) << fuzz.err;
  EXPECT_EQ(fuzz.out, "");
  EXPECT_NE(fuzz.err.find(std::string(" broke an invariant: ") + kOverrun + "\ngaugehost: cannot write "),
            std::string::npos) << fuzz.err;
  const std::string shown = "(File name too long); the scenario that reproduces it:\n";
  const size_t at = fuzz.err.find(shown);
  ASSERT_NE(at, std::string::npos) << fuzz.err;
  std::ofstream(scratch() / "shown.scn") << fuzz.err.substr(at + shown.size());
  expect_replay_breaks((scratch() / "shown.scn").string());
}

// A panel.cfg whose modules are in --gauges DIR: the command the run prints
// to reproduce what broke, and the written scenario's comment, carry
// --gauges DIR, without which the replay finds no module; the printed command
// reproduces it.
TEST(Fuzzing, APanelCfgsReplayNamesItsGaugesFolder) {
  fs::remove_all(scratch());
  const fs::path gauges = scratch() / "my gauges";
  fs::create_directories(gauges);
  fs::copy_file(fixture("fuzz_overrun"), gauges / "overrun.so");
  std::string error;
  ASSERT_TRUE(raster::write_bmp24((scratch() / "bg.bmp").string(), raster::Image(200, 100, 0xFF405060u), error));
  std::ofstream(scratch() / "panel.cfg") << "[Window00]\nfile=bg.bmp\ngauge00=overrun!fuzzfault, 0, 0\n";
  CommandRun fuzz = gaugehost("play --fuzz 1 " + (scratch() / "panel.cfg").string() + " --gauges '" + gauges.string() +
                              "' -o " + (scratch() / "out").string());
  ASSERT_EQ(fuzz.code, 1) << fuzz.err;
  const fs::path written = scratch() / "out" / "fuzz-panel-1.scn";
  const std::string command = "gaugehost play --gauges '" + gauges.string() + "' " + written.string();
  const size_t at = fuzz.err.find("; " + command + " reproduces it\n");
  ASSERT_NE(at, std::string::npos) << fuzz.err;
  const std::vector<std::string> lines = lines_of(written);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find(" --gauges '" + gauges.string() + "' "), std::string::npos) << lines[0];
  expect_replay_breaks(command.substr(std::string("gaugehost play ").size()), "overrun:");
}

struct Case {
  const char* name;
  std::string script;
  const char* broken;  // empty: the run passes
};

TEST(Fuzzing, EachInvariantCatchesItsFault) {
  const std::string kinds = "module " + fixture("elementkinds") + "\ncheck invariants\n";
  const std::string overrun = "module " + fixture("fuzz_overrun") + "\ncheck invariants\n";
  const std::string events = "module " + fixture("fuzz_events") + "\ncheck invariants\n";
  const Case cases[] = {
      {"a readout within its buffer", overrun + "set 7 = 999\nframes 1\n", ""},
      {"a readout past its buffer", overrun + "set 7 = 1000\nframes 1\n", kOverrun},
      {"a negative readout past its buffer", overrun + "set 7 = -100\nframes 1\n", kOverrun},
      {"an icon on its last frame", kinds + "set 4 = 1\nset 5 = 3\nframes 1\n", ""},
      {"an icon value beyond its frames", kinds + "set 4 = 2\nframes 1\n",
       "root/3: icon value 2 selects frame 5, outside its 4 frames (0 to 3)"},
      {"an icon frame number below 0", kinds + "set 5 = -1\nframes 1\n",
       "root/4: icon value -1 selects frame -1, outside its 4 frames (0 to 3)"},
      {"a lever value beyond 16383", events + "frames 1\nclick 5 5\n",
       "key event 65820 carries 16389, outside the lever's 0 to 16383"},
      {"an event the module's own list holds", events + "click 50 5\n", ""},
      {"an event not the module's own", events + "set 8 = 500\nclick 50 5\n",
       "key event 7777=0 is not one of the module's own (65820 65821)"},
      {"hostile values on a shipped gauge", "module hydpress\ncheck invariants\nset 150 = nan\nframes 1\n"
                                            "set 150 = -inf\nframes 1\nset 150 = 4.9406564584124654e-324\nframes 1\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scenario::Options options;
    options.module_dirs = {GAUGESET_MODULE_DIR};
    std::ostringstream out, err;
    options.out = &out;
    options.err = &err;
    scenario::Result result;
    options.result = &result;
    int code = scenario::run_text("t.scn", c.script, options);
    if (!*c.broken) {
      EXPECT_EQ(code, scenario::kPassed) << err.str();
      continue;
    }
    EXPECT_EQ(code, scenario::kExpectationFailed) << err.str();
    EXPECT_NE(result.message.find(std::string("invariant broken: ") + c.broken), std::string::npos)
        << result.message;
  }
}

TEST(Fuzzing, OwnKeyEventsAreTheAreasAndTheProbes) {
  struct Row {
    const char* module;
    std::set<uint32_t> own;
  } rows[] = {
      {"enginestart", {65536, 65929, 65935, 66300, 66301}},
      {"throttlequad", {65820, 65821}},
      {"yoketoggle", {65908}},
      {"hydpress", {}},
      {"rmivordme", {}},
  };
  for (const Row& r : rows) EXPECT_EQ(scenario::own_key_events(shipped(r.module)), r.own) << r.module;
  EXPECT_EQ(scenario::own_key_events(fixture("fuzz_events")), (std::set<uint32_t>{65820, 65821}));
}

TEST(Fuzzing, TheSeedAloneGivesTheSteps) {
  auto steps = [](uint64_t seed, const std::string& target, int count) {
    scenario::FuzzOptions o;
    o.seed = seed;
    o.steps = count;
    o.target = target;
    o.run.module_dirs = {GAUGESET_MODULE_DIR};
    std::vector<std::string> header;
    std::string error;
    std::vector<std::string> s = scenario::fuzz_steps(o, header, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(header, (std::vector<std::string>{"module " + target, "check invariants"}));
    return s;
  };
  EXPECT_EQ(steps(42, "rmivor", 200), steps(42, "rmivor", 200));
  EXPECT_NE(steps(42, "rmivor", 200), steps(43, "rmivor", 200));
  std::vector<std::string> prefix = steps(42, "rmivor", 50), longer = steps(42, "rmivor", 200);
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), longer.begin())) << "more steps extend the same run";

  // Over a long run every kind of hostile value turns up, and flag words get
  // every bit.
  std::string all;
  for (const std::string& s : steps(9, "rmivor", 3000)) all += s + "\n";
  for (const char* v : {"= nan\n", "= inf\n", "= -inf\n", "= 1e308\n", "= 4.9406564584124654e-324\n",
                        "set 55 = 0xFFFFFFFF\n", "set 46 = 0xFFFFFFFF\n", "click ", "drag ", "fail ", "night on"})
    EXPECT_NE(all.find(v), std::string::npos) << v;
}

// A panel.cfg: the steps switch between its windows and the pointer's stay in
// the window shown (window 1 is wider than window 0); the run passes.
TEST(Fuzzing, APanelCfgsStepsSwitchWindows) {
  const fs::path dir = scratch();
  fs::create_directories(dir);
  std::string error;
  ASSERT_TRUE(raster::write_bmp24((dir / "bg.bmp").string(), raster::Image(400, 300, 0xFF405060u), error));
  ASSERT_TRUE(raster::write_bmp24((dir / "wide.bmp").string(), raster::Image(640, 200, 0xFF101010u), error));
  std::ofstream(dir / "panel.cfg") << "[Window00]\nfile=bg.bmp\ngauge00=hydpress!hydpress, 0, 0\n\n"
                                      "[Window01]\nfile=wide.bmp\ngauge00=enginestart!enginestart, 0, 0\n"
                                      "gauge01=throttlequad!throttlequad, 500, 10\n";
  scenario::FuzzOptions o;
  o.seed = 5;
  o.steps = 400;
  o.target = (dir / "panel.cfg").string();
  o.run.module_dirs = {GAUGESET_MODULE_DIR};
  o.run.output_dir = dir.string();
  std::vector<std::string> header;
  std::vector<std::string> steps = scenario::fuzz_steps(o, header, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(header.at(0), "panel " + fs::absolute(dir / "panel.cfg").string());
  int shown = 0, switches = 0, wide = 0;
  for (const std::string& s : steps) {
    if (s.rfind("window ", 0) == 0) {
      shown = std::stoi(s.substr(7));
      ++switches;
      continue;
    }
    std::istringstream words(s);
    std::string command;
    int x = 0;
    if (!(words >> command) || (command != "click" && command != "move" && command != "press" && command != "drag"))
      continue;
    words >> x;
    if (x < 480) continue;  // beyond window 0 and the 40 pixels past its edge the steps may go
    ++wide;
    EXPECT_EQ(shown, 1) << s;
  }
  EXPECT_GT(switches, 2);
  EXPECT_GT(wide, 0);
  const scenario::FuzzResult r = scenario::fuzz(o);
  EXPECT_EQ(r.code, 0) << r.message;
}

TEST(Fuzzing, CommandLineOnACleanModuleAndOnBadInput) {
  CommandRun clean = gaugehost("play --fuzz 3 --steps 60 yoketoggle -o " + scratch().string());
  EXPECT_EQ(clean.code, 0) << clean.err;
  EXPECT_EQ(clean.out, "gaugehost: fuzz seed 3: 60 steps over yoketoggle, no invariant broken\n");

  CommandRun missing = gaugehost("play --fuzz 3 nosuchgauge");
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err, "gaugehost: module \"nosuchgauge\" not found\n");

  CommandRun seed = gaugehost("play --fuzz x1 hydpress");
  EXPECT_EQ(seed.code, 2);
  EXPECT_NE(seed.err.find("--fuzz x1"), std::string::npos);

  // An option of the other kind of run is refused, not ignored.
  CommandRun steps =
      gaugehost("play --steps 20 " GAUGESET_SOURCE_DIR "/panels/scenarios/throttle.scn -o " + scratch().string());
  EXPECT_EQ(steps.code, 2);
  EXPECT_EQ(steps.err, "gaugehost: --steps 20: --steps counts the steps of a fuzz run (play --fuzz SEED)\n");
  CommandRun update = gaugehost("play --fuzz 3 --update yoketoggle");
  EXPECT_EQ(update.code, 2);
  EXPECT_EQ(update.err, "gaugehost: --update rewrites a scenario's reference pictures; a fuzz run compares none\n");
}

}  // namespace
