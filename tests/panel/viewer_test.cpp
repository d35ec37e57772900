// The viewer under a virtual display: the window opens, the pointer's help text
// shows in its title, S writes a screenshot, Esc quits with 0. Skipped where
// Xvfb or xdotool is missing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/panel/decor.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Starts a program with DISPLAY (and any `extra` variables) set; its output goes to `log`.
pid_t spawn(const std::vector<std::string>& args, const std::string& display, const fs::path& log,
            const std::vector<std::string>& extra = {}) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = entry.rfind("DISPLAY=", 0) == 0;
    for (const auto& x : extra) replaced |= entry.rfind(x.substr(0, x.find('=') + 1), 0) == 0;
    if (!replaced) env_text.push_back(entry);
  }
  env_text.push_back("DISPLAY=" + display);
  for (const auto& e : extra) env_text.push_back(e);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Polls `done` every 100 ms for up to 20 s; a guard against hanging, not a measure of speed.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

struct Child {
  pid_t pid = -1;
  int status = -1;
  bool ended() {
    if (pid <= 0) return true;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return true;
    }
    return false;
  }
  // Ends the child if it still runs: asked first, then forced.
  ~Child() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 50 && !ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(PanelViewer, ShowsHelpTakesScreenshotsAndQuits) {
  if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  int number = 140;
  while (number < 200 && (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
                          fs::exists("/tmp/.X" + std::to_string(number) + "-lock")))
    ++number;
  if (number == 200) GTEST_SKIP() << "no free display number";
  const std::string display = ":" + std::to_string(number);
  fs::path dir = fs::path(GAUGESET_BINARY_DIR) / "panel_viewer_test";
  fs::remove_all(dir);
  fs::create_directories(dir);

  Child xvfb{spawn({"Xvfb", display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, display, dir / "xvfb.log")};
  ASSERT_GT(xvfb.pid, 0);
  ASSERT_TRUE(eventually([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) || xvfb.ended(); }));
  ASSERT_FALSE(xvfb.ended()) << "Xvfb did not start";
  // The socket comes before the server takes connections: wait until it answers.
  ASSERT_TRUE(eventually([&] {
    return std::system(("DISPLAY=" + display + " xdotool getdisplaygeometry >/dev/null 2>&1").c_str()) == 0;
  })) << "Xvfb does not answer";

  // SDL's X11 and D-Bus libraries keep allocations to the end; in sanitizer
  // builds the viewer is checked for memory errors, not for their leaks.
  const char* asan = std::getenv("ASAN_OPTIONS");
  Child viewer{spawn({GAUGEHOST_EXE, "panel", "-o", (dir / "shots").string()}, display, dir / "viewer.log",
                     {"ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                      "detect_leaks=0"})};
  ASSERT_GT(viewer.pid, 0);
  const std::string xdo = "DISPLAY=" + display + " xdotool ";
  std::string window;
  ASSERT_TRUE(eventually([&] {
    window = output_of(xdo + "search --name '^gaugehost - ' 2>/dev/null | head -1");
    return !window.empty() || viewer.ended();
  }));
  ASSERT_FALSE(window.empty()) << "no viewer window";

  // Over the hydraulic gauge (placed at 850,64 on the default panel).
  std::system((xdo + "mousemove --window " + window + " 945 150").c_str());
  EXPECT_TRUE(eventually([&] {
    return output_of(xdo + "getwindowname " + window).find("Hydraulic pressure") != std::string::npos;
  })) << output_of(xdo + "getwindowname " + window);

  std::system((xdo + "key --window " + window + " s").c_str());
  fs::path shot = dir / "shots" / "panel-screenshot-1.png";
  raster::Image image;
  std::string error;
  EXPECT_TRUE(eventually([&] { return raster::read_png(shot.string(), image, error); })) << error;
  EXPECT_EQ(image.width, 1220);
  EXPECT_EQ(image.height, 640);
  if (image.width == 1220 && image.height == 640) {
    // The shot is the default panel: its background in a free corner, and
    // the altitude alert lamp lit (the panel starts 400 feet below the
    // selected altitude).
    EXPECT_EQ(image.at(5, 5), 0xFF37414Du) << "the panel's background";
    const uint32_t lamp = image.at(1134, 142);
    EXPECT_TRUE((lamp >> 16 & 0xFF) >= 239 && (lamp >> 8 & 0xFF) <= 16 && (lamp & 0xFF) <= 16)
        << std::hex << lamp << ": the altitude alert lamp is not lit";
  }

  std::system((xdo + "key --window " + window + " Escape").c_str());
  ASSERT_TRUE(eventually([&] { return viewer.ended(); })) << "Esc did not quit";
  ASSERT_TRUE(WIFEXITED(viewer.status));
  EXPECT_EQ(WEXITSTATUS(viewer.status), 0);
}

}  // namespace
