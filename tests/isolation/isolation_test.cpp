// Module code that crashes or hangs ends the command with one message naming
// the module and the routine or callback, and exit code 3; the front-end
// itself survives. Each row runs the real gaugehost on a misbehaving module.
// The supervisor's restarts for a command that outlives such failures run here,
// in child processes of this program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/watch.h"
#include "tools/isolation.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int code = -1;
  std::string err;
};

Result run(const std::string& arguments) {
  fs::path dir = fs::temp_directory_path() / ("isolation_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path err = dir / "stderr.txt";
  std::string command = std::string(GAUGEHOST_EXE) + " " + arguments + " >/dev/null 2>" + err.string();
  int status = std::system(command.c_str());
  Result r;
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  r.err = text.str();
  return r;
}

std::string fixture(const std::string& where) {
  return std::string(GAUGESET_FIXTURE_DIR) + "/misbehaving_" + where + ".so";
}

// A scenario or panel file in the test's own folder.
std::string write_file(const std::string& name, const std::string& text) {
  fs::path dir = fs::temp_directory_path() / ("isolation_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path file = dir / name;
  std::ofstream(file) << text;
  return file.string();
}

struct Row {
  const char* where;     // the fixture
  const char* command;   // info, lint, render, play or panel
  const char* call;      // what the message must name
};

const Row kRows[] = {
    {"loading", "info", "loading"},
    {"loading", "render", "loading"},
    {"loading", "lint", "loading"},
    {"install", "info", "install_routine"},
    {"install", "panel", "install_routine"},
    {"update", "render", "update_routine"},
    {"update", "play", "update_routine"},
    {"update", "panel", "update_routine"},
    {"value", "render", "value callback of root/0"},
    {"value", "play", "value callback of root/0"},
    {"mouse", "play", "mouse callback of area 0"},
    {"kill", "render", "kill_routine"},
    {"kill", "info", "kill_routine"},
    {"hang", "render", "update_routine"},
    {"hang", "play", "update_routine"},
};

std::string arguments(const Row& row) {
  std::string module = fixture(row.where);
  std::string command = row.command;
  if (command == "info" || command == "lint") return command + " " + module;
  if (command == "render") return "render " + module + " -o " + write_file("out.png", "");
  if (command == "play") {
    std::string scenario = write_file(std::string(row.where) + ".scn",
                                      "module " + module + "\nframes 2\nclick 5 5\nframes 1\n");
    return "play " + scenario + " -o " + fs::path(scenario).parent_path().string();
  }
  std::string panel = write_file(std::string(row.where) + ".panel",
                                 "panel \"misbehaving\"\nsize 100x100\ngauge " + module + " at 10,10\n");
  return "panel " + panel + " --headless -o " + fs::path(panel).parent_path().string();
}

// The watchdog's limit: a second where the code hangs; where it crashes, long
// enough for a sanitizer build's report of the crash on a loaded machine (that
// report takes seconds, and within a shorter limit it was taken for a hang).
std::string timeout_for(const std::string& where) { return where == "hang" ? "--timeout 1 " : "--timeout 60 "; }

TEST(Isolation, CrashesAndHangsExitThreeNamingModuleAndCall) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.where) + " under " + row.command);
    Result r = run(timeout_for(row.where) + arguments(row));
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("misbehaving_" + std::string(row.where) + ".so"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(row.call), std::string::npos) << r.err;
    std::string hang_word = std::string(row.where) == "hang" ? "did not return within 1 s" : "";
    EXPECT_NE(r.err.find(hang_word), std::string::npos) << r.err;
  }
}

TEST(Isolation, PlayNamesTheScenarioLineOfTheCrash) {
  std::string scenario = write_file("line.scn", "module " + fixture("mouse") + "\nframes 1\nclick 5 5\n");
  Result r = run("play " + scenario);
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.err.find("line.scn:3:"), std::string::npos) << r.err;
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A play that module code ends (a crash, a hang) leaves its own log, up to the
// line it ended in and the message, and the reports it was asked for saying
// so; those an earlier, passing run of the scenario left are not kept.
TEST(Isolation, PlayEndedByModuleCodeLeavesItsOwnLogAndReports) {
  struct Case {
    const char* fixture;
    const char* last_line;  // the scenario's line the module code ended the run in
    int line;
    const char* says;
  } cases[] = {
      {"mouse", "click 5 5", 3, "in mouse callback of area 0"},  // crashed (SIGSEGV), or ended by ASan
      {"hang", "frames 1", 2, "did not return within 1 s in update_routine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const fs::path dir = fs::path(write_file("earlier.scn", "")).parent_path();
    const fs::path log = dir / "earlier" / "earlier.log", json = dir / "earlier.json", xml = dir / "earlier.xml";
    fs::create_directories(log.parent_path());
    const std::string outputs =
        " -o " + log.parent_path().string() + " --report " + json.string() + " --junit " + xml.string();
    write_file("earlier.scn", "module " + fixture(c.fixture) + "\n");
    ASSERT_EQ(run("play " + (dir / "earlier.scn").string() + outputs).code, 0);
    write_file("earlier.scn", "module " + fixture(c.fixture) + "\nframes 1\nclick 5 5\nframes 1\n");
    EXPECT_EQ(run(timeout_for(c.fixture) + "play " + (dir / "earlier.scn").string() + outputs).code, 3);

    const std::string where = (dir / "earlier.scn").string() + ":" + std::to_string(c.line) + ": ";
    const std::string text = read_text(log);
    const std::string failed = where + c.last_line + "\nMODULE FAILED: " + where + "module " + fixture(c.fixture) + " ";
    const size_t at = text.find(failed);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string last = text.substr(at + failed.size());
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << text;
    EXPECT_EQ(last.substr(last.size() - std::strlen(c.says) - 1), c.says + std::string("\n")) << text;

    const std::string report = read_text(json);
    EXPECT_NE(report.find("\"result\": \"module failed\""), std::string::npos) << report;
    EXPECT_NE(report.find("\"line\": " + std::to_string(c.line)), std::string::npos) << report;
    EXPECT_NE(report.find("\"module_failed\": 1"), std::string::npos) << report;
    const std::string junit = read_text(xml);
    EXPECT_NE(junit.find("errors=\"1\""), std::string::npos) << junit;
    EXPECT_NE(junit.find(c.says), std::string::npos) << junit;
  }
}

TEST(Isolation, WellBehavedModulesKeepTheirExitCodes) {
  // The same fixture without its misbehaving point reached: a click outside its area.
  std::string scenario = write_file("fine.scn", "module " + fixture("mouse") + "\nframes 1\nclick 30 30\n");
  EXPECT_EQ(run("play " + scenario).code, 0);
  std::string failing = write_file("failing.scn", "module " + fixture("mouse") + "\nexpect token 1 = 5\n");
  EXPECT_EQ(run("play " + failing).code, 1);
  EXPECT_EQ(run("info " + write_file("not_a_module.so", "text")).code, 2);
}

// A command that asks to outlive module failures is started again, told what
// failed and given the snapshot the dead one kept, until it ends by itself or
// kMaxRestarts are spent: the failure after that ends it with exit 3 and one
// message saying it does not start again. A command that moves on past each
// failure (lint) is started again however many fail, saying so in its words.
TEST(Isolation, StartsACommandAgainUntilItEndsOrTheRestartsAreSpent) {
  struct Case {
    uint32_t failures;  // children that end inside module code before one returns 0
    int code;
    uint32_t restarts;
    double settled;     // seconds a child must run for its failure not to count as quick
    const char* moves_on = "";
  };
  const uint32_t limit = isolation::Survival::kMaxRestarts;
  // With settled 0 every child ran long enough: failures in a row never spend the restarts.
  for (const Case& c : {Case{2, 0, 2, 30}, Case{limit + 5, 3, limit, 30}, Case{limit + 5, 0, limit + 5, 0},
                        Case{limit + 5, 0, limit + 5, 30, "going on with the next one"}}) {
    SCOPED_TRACE(std::to_string(c.failures) + " " + c.moves_on);
    const auto command = [&c] {
      isolation::want_restart(true);
      if (*c.moves_on) isolation::restart_moves_on(c.moves_on);
      const isolation::Survival* s = isolation::survival();
      // The snapshot counts the children; each one after the first is told what failed.
      const std::string kept = isolation::latest_snapshot();
      const uint32_t child = kept.empty() ? 0 : uint32_t(std::stoul(kept));
      if (child != s->restarts.load()) return 10;
      if (child > 0 && (std::strcmp(s->module, "/gauges/fake.so") != 0 || std::strcmp(s->call, "update_routine") != 0))
        return 11;
      isolation::keep_snapshot(std::to_string(child + 1));
      if (child == c.failures) return 0;
      host::ModuleCall call("/gauges/fake.so", "update_routine");
      _exit(7);
    };
    ::testing::internal::CaptureStderr();
    const int code = isolation::run(command, {.settled_seconds = c.settled});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code) << err;
    const std::string note = std::string("gaugehost: ") + (*c.moves_on ? c.moves_on : "starting again without it") + "\n";
    uint32_t again = 0;
    for (size_t at = err.find(note); at != std::string::npos; at = err.find(note, at + 1)) ++again;
    EXPECT_EQ(again, c.restarts) << err;
    const std::string spent = "module /gauges/fake.so ended the process (exit code 7) in update_routine; "
                              "not starting again after " + std::to_string(limit) + " restarts in a row\n";
    EXPECT_EQ(err.find(spent) != std::string::npos, c.code == 3) << err;
  }
}

// A module file the command named for the messages (a private copy) reads as
// the file it was made from; one it did not name reads as it is.
TEST(Isolation, FailuresNameModuleFilesAsTheCommandNamedThem) {
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named);
    const auto command = [named] {
      if (named) isolation::name_module_file("/tmp/copies-1/fake.3.so", "./fake.so");
      isolation::name_module_file("/tmp/copies-1/other.1.so", "./other.so");
      host::ModuleCall call("/tmp/copies-1/fake.3.so", "install_routine");
      _exit(7);
      return 0;
    };
    ::testing::internal::CaptureStderr();
    const int code = isolation::run(command, {});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 3);
    const std::string file = named ? "./fake.so" : "/tmp/copies-1/fake.3.so";
    EXPECT_EQ(err, "gaugehost: module " + file + " ended the process (exit code 7) in install_routine\n");
  }
}

// A child ended by a signal outside module code ends the command with the
// shell's code for that signal (128 + N). The signal of a reader gone (`| head`)
// ends it quietly, as it ends any program; any other is the host's own fault, said.
TEST(Isolation, ASignalOutsideModuleCodeEndsTheCommandWithItsShellCode) {
  struct Case {
    int sig;
    const char* message;
  };
  for (const Case& c : {Case{SIGPIPE, ""}, Case{SIGKILL, "gaugehost: the host itself ended on SIGKILL outside module code\n"}}) {
    SCOPED_TRACE(c.sig);
    const int sig = c.sig;
    const auto command = [sig] {
      signal(sig, SIG_DFL);
      raise(sig);
      return 0;
    };
    ::testing::internal::CaptureStderr();
    const int code = isolation::run(command, {});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(code, 128 + c.sig);
  }
}

// The real command writing into a pipe whose reader has already gone.
TEST(Isolation, OutputIntoAClosedPipeEndsQuietly) {
  const std::string err = write_file("closed_pipe.err", "");
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  close(pipe_ends[0]);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(pipe_ends[1], 1);
    if (!std::freopen(err.c_str(), "w", stderr)) _exit(126);
    execl(GAUGEHOST_EXE, GAUGEHOST_EXE, "info", "--tokens", "rmivor", "--json", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_ends[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "");
}

TEST(Isolation, InProcessRunsTheModuleInTheCommandItself) {
  // Without the child, a crash takes the command with it (for a debugger).
  Result r = run("--in-process info " + fixture("install"));
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.code, 3);
}

}  // namespace
