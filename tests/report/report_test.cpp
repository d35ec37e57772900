// What a scenario run reports for machines: every expectation with its line,
// expected and got, passed, failed or not reached; the events each line fired;
// the snapshots written; and the same as JUnit XML.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/scenario/report.h"
#include "host/scenario/scenario.h"

namespace fs = std::filesystem;

namespace {

fs::path scratch() {
  return fs::path(GAUGESET_BINARY_DIR "/scratch") /
         (std::string("report_") + testing::UnitTest::GetInstance()->current_test_info()->name());
}

scenario::Result run(const std::string& text) {
  scenario::Options options;
  options.module_dirs = {GAUGESET_MODULE_DIR};
  options.output_dir = scratch().string();
  std::ostringstream out, err;
  options.out = &out;
  options.err = &err;
  scenario::Result result;
  options.result = &result;
  scenario::run_text("t.scn", text, options);
  return result;
}

const char* kScenario =
    "module yoketoggle\n"          // 1
    "frames 1\n"                   // 2
    "click 5 5\n"                  // 3
    "expect events 65908=0\n"      // 4
    "snapshot pressed\n"           // 5
    "expect token 1000 = 1\n"      // 6: the press toggled it to 0
    "expect no events\n";          // 7: not reached

TEST(Report, EveryExpectationWithItsLineAndOutcome) {
  scenario::Result r = run(kScenario);
  EXPECT_EQ(r.code, scenario::kExpectationFailed);
  EXPECT_EQ(r.line, 6);
  EXPECT_EQ(r.message, "t.scn:6: expected token 1000 = 1, got 0");

  nlohmann::ordered_json j = scenario::report_json({r});
  EXPECT_EQ(j["summary"]["failed"], 1);
  const auto& s = j["scenarios"][0];
  EXPECT_EQ(s["result"], "failed");
  ASSERT_EQ(s["expectations"].size(), 3u);
  struct Row {
    int line;
    const char* status;
    const char* expected;
    const char* got;
  } rows[] = {{4, "passed", "events 65908=0", "65908=0"},
              {6, "failed", "token 1000 = 1", "0"},
              {7, "not run", nullptr, nullptr}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].line);
    const auto& e = s["expectations"][i];
    EXPECT_EQ(e["file"], "t.scn");
    EXPECT_EQ(e["line"], rows[i].line);
    EXPECT_EQ(e["status"], rows[i].status);
    EXPECT_EQ(e["passed"], std::string(rows[i].status) == "passed");
    if (rows[i].expected) {
      EXPECT_EQ(e["expected"], rows[i].expected);
      EXPECT_EQ(e["got"], rows[i].got);
    } else {
      EXPECT_FALSE(e.contains("got"));
    }
  }
  ASSERT_EQ(s["events"].size(), 1u);
  EXPECT_EQ(s["events"][0]["line"], 3);
  EXPECT_EQ(s["events"][0]["id"], 65908);
  ASSERT_EQ(s["snapshots"].size(), 1u);
  EXPECT_EQ(s["snapshots"][0]["line"], 5);
  EXPECT_EQ(s["snapshots"][0]["written"], (scratch() / "pressed.png").string());
}

TEST(Report, JunitHasAFailureASkipAndAnError) {
  scenario::Result failed = run(kScenario);
  scenario::Result bad = run("module yoketoggle\nexpect colour red\n");
  EXPECT_EQ(bad.code, scenario::kBadInput);
  std::string x = scenario::junit_xml({failed, bad});
  EXPECT_NE(x.find("<testsuite name=\"t.scn\" tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"1\">"),
            std::string::npos) << x;
  EXPECT_NE(x.find("<testcase classname=\"t\" name=\"4: expect events 65908=0\" file=\"t.scn\" line=\"4\"/>"),
            std::string::npos) << x;
  EXPECT_NE(x.find("<failure message=\"expected token 1000 = 1, got 0\">"), std::string::npos) << x;
  EXPECT_NE(x.find("<skipped message=\"not reached: the run ended at line 6\"/>"), std::string::npos) << x;
  EXPECT_NE(x.find("3: event 65908=0"), std::string::npos) << x;
  // An expectation line that is itself the bad input was reached, not checked.
  scenario::Result outside = run("module yoketoggle\nframes 1\nexpect pixel 5000 5 clear\nexpect no events\n");
  EXPECT_EQ(outside.code, scenario::kBadInput);
  const std::string o = scenario::junit_xml({outside});
  EXPECT_NE(o.find("line=\"3\">\n      <skipped message=\"not checked: this line is the bad input the run ended at\"/>"),
            std::string::npos) << o;
  EXPECT_NE(o.find("line=\"4\">\n      <skipped message=\"not reached: the run ended at line 3\"/>"), std::string::npos) << o;
  EXPECT_NE(x.find("tests=\"1\" failures=\"0\" errors=\"1\""), std::string::npos) << x;
  EXPECT_NE(x.find("<error message=\"t.scn:2: unknown expectation &quot;colour&quot;"), std::string::npos) << x;
}

TEST(Report, PlayWritesBothFiles) {
  fs::create_directories(scratch());
  fs::path scn = scratch() / "yoke.scn";
  std::ofstream(scn) << "module yoketoggle\nclick 5 5\nexpect events 65908\n";
  fs::path json = scratch() / "r" / "run.json", xml = scratch() / "r" / "run.xml";
  std::string command = std::string(GAUGEHOST) + " play " + scn.string() + " -o " + (scratch() / "o").string() +
                        " --report " + json.string() + " --junit " + xml.string() + " >/dev/null";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  nlohmann::json j = nlohmann::json::parse(std::ifstream(json));
  EXPECT_EQ(j["scenarios"][0]["result"], "passed");
  EXPECT_EQ(j["scenarios"][0]["expectations"][0]["got"], "65908=0");
  std::stringstream x;
  x << std::ifstream(xml).rdbuf();
  EXPECT_NE(x.str().find("failures=\"0\""), std::string::npos);
}

// A scenario saved as Latin-1 (cp1252) by a Windows editor: its bytes that are
// not UTF-8 reach the reports through its lines and texts. Both files are
// written, each byte that is not UTF-8 as U+FFFD, and the run's exit code is
// the scenario's own.
TEST(Report, ReportsOfAScenarioThatIsNotUtf8) {
  fs::create_directories(scratch());
  fs::path scn = scratch() / "latin1.scn";
  std::ofstream(scn) << "module fuelqty\nframes 1\nexpect text root/1 = \"caf\xE9 \xC3\"\n";
  fs::path json = scratch() / "run.json", xml = scratch() / "run.xml";
  fs::remove(json);
  fs::remove(xml);
  std::string command = std::string(GAUGEHOST) + " play " + scn.string() + " --report " + json.string() +
                        " --junit " + xml.string() + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::stringstream j, x;
  j << std::ifstream(json).rdbuf();
  x << std::ifstream(xml).rdbuf();
  ASSERT_TRUE(nlohmann::json::accept(j.str())) << j.str();
  EXPECT_EQ(nlohmann::json::parse(j.str())["scenarios"][0]["expectations"][0]["source"],
            "expect text root/1 = \"caf\xEF\xBF\xBD \xEF\xBF\xBD\"");
  EXPECT_NE(x.str().find("name=\"3: expect text root/1 = &quot;caf\xEF\xBF\xBD \xEF\xBF\xBD&quot;\""),
            std::string::npos) << x.str();
  // UTF-8 text passes through as it is.
  scenario::Result r = run("module fuelqty\nframes 1\nexpect text root/1 = \"\xC2\xB0 \xE2\x82\xAC\"\n");
  EXPECT_NE(scenario::junit_xml({r}).find("= &quot;\xC2\xB0 \xE2\x82\xAC&quot;"), std::string::npos);
  EXPECT_NE(scenario::report_json_text({r}).find("= \\\"\xC2\xB0 \xE2\x82\xAC\\\""), std::string::npos);
}

// A report named as the scenario, the run's log or the other report, or a
// log that would be the scenario itself, would write over that file: refused
// before the run, and the file is left as it was.
TEST(Report, PlayRefusesToWriteOverAnotherFileOfTheRun) {
  fs::remove_all(scratch());
  fs::create_directories(scratch() / "o");
  const fs::path scn = scratch() / "yoke.scn", log = scratch() / "o" / "yoke.log";
  const fs::path json = scratch() / "run.json", log_named = scratch() / "yoke.log";
  const std::string dir = scratch().string(), o = (scratch() / "o").string();
  struct Row {
    const char* name;
    fs::path scenario;
    std::string args;   // after "play SCENARIO"
    std::string error;  // after "gaugehost: "
    fs::path kept;      // the file left as it was
  } rows[] = {
      {"--report over the scenario", scn, " --report " + scn.string(),
       "the --report file " + scn.string() + " is the scenario too", scn},
      {"--junit over the log", scn, " -o " + o + " --junit " + log.string(),
       "the --junit file " + log.string() + " is the run's log too", log},
      {"--junit over --report, spelt otherwise", scn, " --report " + json.string() + " --junit " + dir + "/./run.json",
       "the --junit file " + dir + "/./run.json is the --report file too", json},
      {"the log over a scenario named .log", log_named, " -o " + dir + "/",
       "the run's log " + dir + "/yoke.log is the scenario too", log_named},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::ofstream(scn) << "module yoketoggle\nclick 5 5\nexpect events 65908\n";
    std::ofstream(log_named) << "module yoketoggle\nclick 5 5\nexpect events 65908\n";
    std::ofstream(log) << "the last log\n";
    std::ofstream(json) << "{}\n";
    std::stringstream before;
    before << std::ifstream(r.kept).rdbuf();
    const fs::path err = scratch() / "err.txt";
    int status = std::system((std::string(GAUGEHOST) + " play " + r.scenario.string() + r.args + " >/dev/null 2>" +
                              err.string()).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::stringstream message, after;
    message << std::ifstream(err).rdbuf();
    EXPECT_EQ(message.str(), "gaugehost: " + r.error + ": the run would write over it\n");
    after << std::ifstream(r.kept).rdbuf();
    EXPECT_EQ(after.str(), before.str());
  }
}

// The run's log or a report that cannot be a file (a folder in its place, a
// folder under a file) is bad input before the run: no line says it passed,
// and a folder in the log's place, empty or not, is left there.
TEST(Report, PlayRefusesALogOrReportItCannotWrite) {
  fs::remove_all(scratch());
  fs::create_directories(scratch() / "empty" / "yoke.log");
  fs::create_directories(scratch() / "full" / "yoke.log" / "inside");
  fs::create_directories(scratch() / "run.json");
  std::ofstream(scratch() / "afile") << "a file\n";
  const fs::path scn = scratch() / "yoke.scn";
  std::ofstream(scn) << "module yoketoggle\nclick 5 5\nexpect events 65908\n";
  const std::string dir = scratch().string();
  struct Row {
    const char* name;
    std::string args;   // after "play SCENARIO"
    std::string error;  // the whole of standard error
    fs::path kept;      // a folder left where it was
  } rows[] = {
      {"the log is an empty folder", " -o " + dir + "/empty",
       "gaugehost: the run's log " + dir + "/empty/yoke.log is a folder, not a file\n", scratch() / "empty" / "yoke.log"},
      {"the log is a folder", " -o " + dir + "/full",
       "gaugehost: the run's log " + dir + "/full/yoke.log is a folder, not a file\n", scratch() / "full" / "yoke.log"},
      {"--report is a folder", " --report " + dir + "/run.json",
       "gaugehost: the --report file " + dir + "/run.json is a folder, not a file\n", scratch() / "run.json"},
      {"--junit under a file", " --junit " + dir + "/afile/run.xml",
       "gaugehost: the --junit file " + dir + "/afile/run.xml cannot be written (Not a directory)\n", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path out = scratch() / "out.txt", err = scratch() / "err.txt";
    int status = std::system((std::string(GAUGEHOST) + " play " + scn.string() + r.args + " >" + out.string() + " 2>" +
                              err.string()).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::stringstream said, message;
    said << std::ifstream(out).rdbuf();
    message << std::ifstream(err).rdbuf();
    EXPECT_EQ(said.str(), "");
    EXPECT_EQ(message.str(), r.error);
    if (!r.kept.empty()) {
      EXPECT_TRUE(fs::is_directory(r.kept));
    }
  }
}

struct Play {
  int code = -1;
  std::string out, err;
};

// gaugehost play under `limits` (shell words run before it, such as ulimit).
Play play(const std::string& args, const std::string& limits = "") {
  const fs::path out = scratch() / "out.txt", err = scratch() / "err.txt";
  const std::string command = std::string(GAUGEHOST) + " play " + args + " >" + out.string() + " 2>" + err.string();
  const int status = std::system(("sh -c '" + limits + " exec " + command + "'").c_str());
  Play p;
  p.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::stringstream o, e;
  o << std::ifstream(out).rdbuf();
  e << std::ifstream(err).rdbuf();
  p.out = o.str();
  p.err = e.str();
  return p;
}

// A log or report that passed the check before the run but cannot be written
// whole at its end (a full disk; here a limit of 512 bytes a file, which the
// scenario's outputs pass): the run's result and what was not written are one
// line on standard error, nothing says "passed" first, the exit code is 2, and
// no report cut short is left.
TEST(Report, PlaySaysTheResultAndTheOutputsItCouldNotWrite) {
  fs::remove_all(scratch());
  fs::create_directories(scratch());
  const fs::path scn = scratch() / "full.scn";
  std::string text = "module hydpress\nset 150 = 8192\nframes 2\n";
  for (int i = 0; i < 8; ++i) text += "expect token 150 = 8192\n";
  std::ofstream(scn) << text;
  const fs::path failing = scratch() / "fails.scn";
  std::ofstream(failing) << text << "expect token 150 = 1\n";
  const std::string dir = scratch().string();
  const std::string why = " (" + std::string(std::strerror(EFBIG)) + ")";
  struct Row {
    const char* name;
    fs::path scenario;
    std::string args;     // after "play SCENARIO"
    std::string printed;  // standard error before the last line
    std::string last;     // the last line of standard error
    fs::path gone;        // no file here after the run
  } rows[] = {
      {"a passing run's --report", scn, " --report " + dir + "/r.json", "",
       scn.string() + ": the run passed (8 expectations, 2 frames), but its --report file was not written: cannot write " +
           dir + "/r.json" + why,
       scratch() / "r.json"},
      {"a failing run's --junit", failing, " --junit " + dir + "/r.xml",
       failing.string() + ":12: expected token 150 = 1, got 8192\n",
       failing.string() + ": the run failed at line 12, but its --junit file was not written: cannot write " + dir +
           "/r.xml" + why,
       scratch() / "r.xml"},
      {"a passing run's log and --report", scn, " -o " + dir + "/o --report " + dir + "/r.json", "",
       scn.string() + ": the run passed (8 expectations, 2 frames), but its log and its --report file were not written: "
           "cannot write " + dir + "/o/full.log" + why + "; cannot write " + dir + "/r.json" + why,
       scratch() / "r.json"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The signal a process over its limit gets is ignored, so the write fails as on a full disk.
    const Play p = play(r.scenario.string() + r.args, "trap \"\" XFSZ; ulimit -f 1;");
    EXPECT_EQ(p.code, 2) << p.err;
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, r.printed + "gaugehost: " + r.last + "\n");
    EXPECT_FALSE(fs::exists(r.gone));
  }
  // Without the limit the same runs write everything and say so as ever.
  const Play p = play(scn.string() + " -o " + dir + "/o --report " + dir + "/r.json");
  EXPECT_EQ(p.code, 0) << p.err;
  EXPECT_EQ(p.out, scn.string() + ": passed (8 expectations, 2 frames)\n");
  EXPECT_TRUE(nlohmann::json::accept(std::ifstream(scratch() / "r.json")));
}

// An output named as a device (/dev/null, to throw a report away) is written
// to, not removed with what an earlier run left: a private null device here,
// as /dev/null itself would go for a run with the rights to remove it.
TEST(Report, PlayWritesToADeviceAndLeavesIt) {
  fs::remove_all(scratch());
  fs::create_directories(scratch() / "o");
  const fs::path scn = scratch() / "yoke.scn";
  std::ofstream(scn) << "module yoketoggle\nclick 5 5\nexpect events 65908\n";
  const fs::path dev = scratch() / "null", log = scratch() / "o" / "yoke.log";
  const std::string o = (scratch() / "o").string();
  struct Row {
    const char* name;
    fs::path device;
    std::string args;  // after "play SCENARIO"
  } rows[] = {
      {"--report", dev, " --report " + dev.string()},
      {"--junit", dev, " --junit " + dev.string()},
      {"the log", log, " -o " + o},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(r.device);
    if (::mknod(r.device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "no rights to make a device";
    const Play p = play(scn.string() + r.args);
    EXPECT_EQ(p.code, 0) << p.err;
    EXPECT_EQ(p.out, scn.string() + ": passed (1 expectation, 0 frames)\n");
    EXPECT_TRUE(fs::is_character_file(r.device));
    fs::remove(r.device);
  }
}

}  // namespace

namespace {

// A command whose output is a file it reads (the scenario's module, a
// reference picture, a snapshot, a panel's background picture, a module that
// render draws) is refused before anything is written, naming both roles,
// whatever path, link or hard link names the file: the file is left as it was.
TEST(Outputs, NoCommandWritesOverAFileItReads) {
  fs::remove_all(scratch());
  const fs::path dir = scratch();
  fs::create_directories(dir / "hyd");
  fs::create_directories(dir / "out");
  fs::copy_file(fs::path(GAUGESET_MODULE_DIR) / "hydpress.so", dir / "hyd.so");
  std::ofstream(dir / "hyd.scn") << "module hyd.so\nframes 1\nsnapshot shot\nexpect picture shot\n";
  std::ofstream(dir / "hyd" / "shot.png") << "the reference\n";
  std::ofstream(dir / "bg.png") << "the background\n";
  std::ofstream(dir / "p.panel") << "panel \"p\"\nsize 200x200\nbackground-image bg.png\ngauge hydpress at 0,0 size 100\n";
  std::ofstream(dir / "p.scn") << "panel p.panel\nframes 1\n";
  // A background picture a panel can show: a gauge's.
  ASSERT_EQ(std::system((std::string(GAUGEHOST) + " render hydpress -o " + (dir / "panel.png").string() + " >/dev/null").c_str()), 0);
  std::ofstream(dir / "q.panel") << "panel \"q\"\nsize 200x200\nbackground-image panel.png\ngauge hydpress at 0,0 size 100\n";
  fs::create_hard_link(dir / "hyd.so", dir / "hard.so");
  fs::create_directories(dir / "linked");
  fs::create_hard_link(dir / "hyd.so", dir / "linked" / "shot.png");
  fs::create_symlink(dir / "hyd" / "shot.png", dir / "link.png");
  const std::string d = dir.string(), g = std::string(GAUGEHOST);
  struct Row {
    const char* name;
    std::string command;
    std::string error;  // after "gaugehost: "
    fs::path kept;
  } rows[] = {
      {"--report over the reference, spelt otherwise", g + " play " + d + "/hyd.scn -o " + d + "/out --report " + d + "/./hyd/shot.png",
       "the --report file " + d + "/./hyd/shot.png is the reference picture of `expect picture shot` of line 4 (" + d +
           "/hyd/shot.png) too: the run would write over it",
       dir / "hyd" / "shot.png"},
      {"--junit through a link to the reference", g + " play " + d + "/hyd.scn -o " + d + "/out --junit " + d + "/link.png",
       "the --junit file " + d + "/link.png is the reference picture of `expect picture shot` of line 4 (" + d +
           "/hyd/shot.png) too: the run would write over it",
       dir / "hyd" / "shot.png"},
      {"--junit a hard link of the module", g + " play " + d + "/hyd.scn -o " + d + "/out --junit " + d + "/hard.so",
       "the --junit file " + d + "/hard.so is the module of line 1 (" + d + "/hyd.so) too: the run would write over it",
       dir / "hyd.so"},
      {"--report over the snapshot", g + " play " + d + "/hyd.scn -o " + d + "/out --report " + d + "/out/shot.png",
       "the --report file " + d + "/out/shot.png is the snapshot shot of line 3 too: the run would write over it", {}},
      {"a snapshot over a hard link of the module", g + " play " + d + "/hyd.scn -o " + d + "/linked",
       d + "/linked/shot.png (the snapshot shot of line 3) is the module of line 1 (" + d +
           "/hyd.so) too: the run would write over it",
       dir / "hyd.so"},
      {"--report over a panel's background picture", g + " play " + d + "/p.scn --report " + d + "/bg.png",
       "the --report file " + d + "/bg.png is the background picture of " + d + "/p.panel:3 too: the run would write over it",
       dir / "bg.png"},
      {"render -o the module it draws", g + " render " + d + "/hyd.so -o " + d + "/./hyd.so",
       "-o " + d + "/./hyd.so is the module (" + d + "/hyd.so) too: the command would write over it", dir / "hyd.so"},
      {"panel --headless over its background picture", g + " panel " + d + "/q.panel --headless -o " + d,
       "the picture " + d + "/panel.png is the background picture of " + d + "/q.panel:3 too: the command would write over it",
       dir / "panel.png"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::stringstream before;
    if (!r.kept.empty()) before << std::ifstream(r.kept, std::ios::binary).rdbuf();
    const fs::path err = dir / "err.txt";
    int status = std::system((r.command + " >/dev/null 2>" + err.string()).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::stringstream message, after;
    message << std::ifstream(err).rdbuf();
    EXPECT_EQ(message.str(), "gaugehost: " + r.error + "\n");
    if (!r.kept.empty()) {
      after << std::ifstream(r.kept, std::ios::binary).rdbuf();
      EXPECT_EQ(after.str(), before.str());
    }
  }
}

}  // namespace

namespace {

// A report named by a link to a device (/dev/stdout is one, to print it) is
// written through the link, which stays: it was removed as an earlier run's
// report and a file written in its place. A report to the standard output is
// all it holds, the summary going to the standard error. Two reports to one
// device are no clash: nothing is lost.
TEST(Report, AReportThroughALinkToADeviceIsWrittenThroughIt) {
  fs::remove_all(scratch());
  fs::create_directories(scratch());
  const fs::path scn = scratch() / "yoke.scn", out = scratch() / "out.txt", err = scratch() / "err.txt";
  const fs::path to_stdout = scratch() / "stdout.json", to_null = scratch() / "null.xml";
  std::ofstream(scn) << "module yoketoggle\nclick 5 5\nexpect events 65908\n";
  fs::create_symlink("/proc/self/fd/1", to_stdout);
  fs::create_symlink("/dev/null", to_null);
  for (const std::string& args : {" --report " + to_stdout.string() + " --junit " + to_null.string(),
                                 std::string(" --report /dev/null --junit /dev/null")}) {
    SCOPED_TRACE(args);
    int status = std::system((std::string(GAUGEHOST) + " play " + scn.string() + args + " >" + out.string() + " 2>" +
                              err.string()).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::stringstream said, message;
    said << std::ifstream(out).rdbuf();
    message << std::ifstream(err).rdbuf();
    EXPECT_TRUE(fs::is_symlink(to_stdout));
    EXPECT_TRUE(fs::is_symlink(to_null));
    const std::string summary = scn.string() + ": passed (1 expectation, 0 frames)\n";
    if (args.find("stdout") != std::string::npos) {
      // The standard output holds the report alone, to be read as one; the run's summary goes to stderr.
      const nlohmann::json report = nlohmann::json::parse(said.str(), nullptr, false);
      ASSERT_FALSE(report.is_discarded()) << said.str();
      EXPECT_EQ(report["summary"]["passed"], 1);
      EXPECT_EQ(message.str(), summary);
    } else {
      EXPECT_EQ(said.str(), summary);
      EXPECT_EQ(message.str(), "");
    }
  }
}

}  // namespace
