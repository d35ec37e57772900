// The viewer under a virtual display, driven with real input (xdotool) and
// watched through its command channel's state dumps: the window opens within
// the screen, the pointer's help text shows in its title, S writes a
// screenshot, Esc quits with 0; the token inspector edits values, the event
// log names the gauge that fired each event, failures freeze their elements,
// zoom draws the gauges at the zoom's size, a rebuilt module is swapped in
// place (one of another gauge refused on a panel.cfg), the inspector shows
// huge and non-finite values, a recorded session replays with play, and a crash in module code
// leaves the viewer running with that gauge dead, also one while the panel is
// first built and one after a refused file (the panel built again as it ran);
// command lines with bad arguments are refused with a message.
// Esc with a menu open closes the menu. A view left past the panel's edges
// holds through a rebuild and a resize; the area outlines draw the whole
// gauge's area; screenshots and contact sheets cover every window of a
// panel.cfg, and a sheet the dead gauges.
// Skipped where Xvfb or xdotool is missing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/panel/decor.h"
#include "host/raster/bmp.h"
#include "host/raster/raster.h"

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

// The viewer's title once it draws frames ("gaugehost - NAME - 1x ..."). SDL
// may make and drop a first X window while the window and renderer are set
// up, so a window is looked for only once it carries this title.
const char* const kDrawnTitle = "^gaugehost - .* - [0-9.]+x";

// Polls `done` every 100 ms for up to `seconds`; a guard against hanging, not a
// measure of speed (a sanitizer build's viewer starting again on a loaded
// machine takes many seconds).
template <class F>
bool eventually(F done, double seconds = 60) {
  for (int i = 0; i < int(seconds * 10); ++i) {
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

// An Xvfb of its own, on a display it picks itself (-displayfd) and says which,
// so test programs run side by side never share or race for one. The display
// (":N") once the server takes clients, or empty.
std::string start_xvfb(const fs::path& log, pid_t& pid) {
  pid = -1;
  int fds[2];
  if (pipe(fds) != 0) return "";
  std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24",
                                "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string log_file = log.string();
  posix_spawn_file_actions_addopen(&actions, 2, log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string number;
  char c;
  while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  return number.empty() ? "" : ":" + number;
}

// A client that stays connected to the display while the tests run. An X
// server resets when its last client leaves and turns clients away while it
// does: a viewer's child that died (the only client) left, and the child
// started again in its place found no display and ended the viewer. A desktop
// always has a client. Returned once it is connected (it has said the screen's
// size).
pid_t hold_display(const std::string& display, const fs::path& log) {
  const pid_t pid = spawn({"stdbuf", "-oL", "xdotool", "getdisplaygeometry", "sleep", "1000000"}, display, log);
  std::error_code ec;
  eventually([&] { return fs::file_size(log, ec) > 0 && !ec; });
  return pid;
}

// Lets Escape go. The key that quits a viewer is pressed in the server, and
// xdotool ends without its release when the window is gone by then; with the
// display kept (hold_display) the server would hand a held Escape to the next
// viewer, which quit at once.
void let_escape_go(const std::string& xdo) { std::system((xdo + "keyup Escape 2>/dev/null").c_str()); }

TEST(PanelViewer, ShowsHelpTakesScreenshotsAndQuits) {
  if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  fs::path dir = fs::path(GAUGESET_BINARY_DIR) / "panel_viewer_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  pid_t xvfb_pid = -1;
  const std::string display = start_xvfb(dir / "xvfb.log", xvfb_pid);
  Child xvfb{xvfb_pid};
  ASSERT_GT(xvfb.pid, 0);
  ASSERT_FALSE(display.empty() || xvfb.ended()) << "Xvfb did not start";
  Child holder{hold_display(display, dir / "holder.log")};

  // SDL's X11 and D-Bus libraries keep allocations to the end; in sanitizer
  // builds the viewer is checked for memory errors, not for their leaks.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const auto output = [&] {
    std::ifstream in(dir / "viewer.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string xdo = "DISPLAY=" + display + " xdotool ";
  Child viewer;
  std::string window;
  // The display is held (hold_display), so it never turns the viewer away.
  viewer.pid = spawn({GAUGEHOST_EXE, "panel", "-o", (dir / "shots").string()}, display, dir / "viewer.log",
                     {"ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                      "detect_leaks=0"});
  ASSERT_GT(viewer.pid, 0);
  ASSERT_TRUE(eventually([&] {
    window = output_of(xdo + "search --name '" + kDrawnTitle + "' 2>/dev/null | tail -1");
    return !window.empty() || viewer.ended();
  }));
  ASSERT_FALSE(window.empty()) << "no viewer window; the viewer's output:\n" << output();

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

  std::system((xdo + "key --window " + window + " Escape 2>/dev/null").c_str());
  ASSERT_TRUE(eventually([&] { return viewer.ended(); })) << "Esc did not quit";
  let_escape_go(xdo);
  ASSERT_TRUE(WIFEXITED(viewer.status));
  EXPECT_EQ(WEXITSTATUS(viewer.status), 0);
}


// ---- the workbench -----------------------------------------------------------------

// The viewer's state as its "dump" command writes it: lines of a key and words.
struct State {
  std::multimap<std::string, std::string> lines;
  std::string text;  // as written, for failure messages
  bool has(const std::string& key) const { return lines.count(key) > 0; }
  std::string get(const std::string& key) const {
    auto it = lines.find(key);
    return it == lines.end() ? std::string() : it->second;
  }
  std::vector<std::string> all(const std::string& key) const {
    std::vector<std::string> out;
    for (auto [a, b] = lines.equal_range(key); a != b; ++a) out.push_back(a->second);
    return out;
  }
  // Whether a line of `key` ("error", "message") holds `text`.
  bool says(const std::string& key, const std::string& text) const {
    for (auto [a, b] = lines.equal_range(key); a != b; ++a)
      if (a->second.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<double> numbers(const std::string& key) const {
    std::istringstream in(get(key));
    std::vector<double> out;
    for (double v; in >> v;) out.push_back(v);
    return out;
  }
  // "token 150 8192" -> 8192; NAN when the token has no value.
  double token(uint32_t t) const {
    for (const auto& line : all("token")) {
      std::istringstream in(line);
      uint32_t n = 0;
      std::string v;
      in >> n >> v;
      if (n == t) return std::strtod(v.c_str(), nullptr);
    }
    return NAN;
  }
  // "widget NAME x y w h": its centre in window pixels.
  bool widget(const std::string& name, int& x, int& y) const {
    for (const auto& line : all("widget")) {
      std::istringstream in(line);
      std::string n;
      double wx, wy, ww, wh;
      if (in >> n >> wx >> wy >> ww >> wh && n == name) {
        x = int(wx + ww / 2), y = int(wy + wh / 2);
        return true;
      }
    }
    return false;
  }
  // "gauge NAME x y w h ...": its box at the zoom.
  bool gauge(const std::string& name, std::array<int, 4>& box) const {
    for (const auto& line : all("gauge")) {
      std::istringstream in(line);
      std::string n;
      if (in >> n >> box[0] >> box[1] >> box[2] >> box[3] && n == name) return true;
    }
    return false;
  }
  // How often the gauge was swapped for a rebuilt module; -1 when not placed.
  int reloads(const std::string& name) const {
    for (const auto& line : all("gauge")) {
      std::istringstream in(line);
      std::string n, word;
      int x, y, w, h, count = -1;
      if (in >> n >> x >> y >> w >> h >> word >> count && n == name) return count;
    }
    return -1;
  }
  bool has_event(uint32_t id, const std::string& source_prefix) const {
    for (const auto& line : all("event")) {
      std::istringstream in(line);
      uint64_t frame;
      uint32_t e, value;
      int count;
      std::string source;
      in >> frame >> e >> value >> count;
      std::getline(in, source);
      if (e == id && source.find(source_prefix) != std::string::npos) return true;
    }
    return false;
  }
};

// One Xvfb for the suite, a viewer for each test.
class Workbench : public ::testing::Test {
 protected:
  // Xvfb picks a free display itself (-displayfd) and says which, so test
  // programs run side by side never share or race for one.
  static void SetUpTestSuite() {
    if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0) return;
    fs::path dir = fs::path(GAUGESET_BINARY_DIR) / "panel_workbench_test";
    fs::create_directories(dir);
    pid_t pid = -1;
    std::string display = start_xvfb(dir / ("xvfb-" + std::to_string(getpid()) + ".log"), pid);
    xvfb_ = new Child{pid};
    if (!display.empty() && !xvfb_->ended()) {
      display_ = display;
      holder_ = new Child{hold_display(display, dir / ("holder-" + std::to_string(getpid()) + ".log"))};
    }
  }
  static void TearDownTestSuite() {
    delete holder_;
    holder_ = nullptr;
    delete xvfb_;
    xvfb_ = nullptr;
  }

  void SetUp() override {
    if (display_.empty()) GTEST_SKIP() << "Xvfb or xdotool is missing, or no display could be started";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(GAUGESET_BINARY_DIR) / "panel_workbench_test" / info->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "shots");
    xdo_ = "DISPLAY=" + display_ + " xdotool ";
  }

  // Starts the viewer on `panel` ("" for the default panel) and finds its window.
  void start(const std::string& panel, const std::vector<std::string>& extra = {}) {
    std::ofstream(dir_ / "commands").flush();
    std::vector<std::string> args{GAUGEHOST_EXE, "panel"};
    if (!panel.empty()) args.push_back(panel);
    for (const auto& e : extra) args.push_back(e);
    for (const std::string& a : {std::string("-o"), (dir_ / "shots").string(), std::string("--commands"),
                                 (dir_ / "commands").string()})
      args.push_back(a);
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The display is held (hold_display), so it never resets between viewers
    // or while one starts its child again, and never turns a viewer away.
    viewer_ = std::make_unique<Child>();
    viewer_->pid = spawn(args, display_, dir_ / "viewer.log",
                         {"ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                          "detect_leaks=0"});
    ASSERT_GT(viewer_->pid, 0);
    find_window();
  }

  // The process that owns a window, as its _NET_WM_PID says.
  std::string window_pid(const std::string& window) {
    return output_of(xdo_ + "getwindowpid " + window + " 2>/dev/null");
  }
  // Whether a window is this test's viewer's: made by the viewer process or by
  // its child (module code runs in one) and not by `not_pid`. The server may
  // still list the window of a viewer or child that is gone (the last test's,
  // one that crashed) a while after its client left.
  bool viewers(const std::string& window, const std::string& not_pid) {
    const std::string pid = window_pid(window);
    if (pid.empty() || pid == not_pid) return false;
    if (pid == std::to_string(viewer_->pid)) return true;
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    // "PID (NAME) STATE PPID ...": the name may hold spaces, so read after its ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t parent = -1;
    return rest >> state >> parent && parent == viewer_->pid;
  }
  // The viewer's window, passing over windows of `not_pid` (a child that died).
  void find_window(const std::string& not_pid = "") {
    window_.clear();
    ASSERT_TRUE(eventually([&] {
      std::istringstream found(output_of(xdo_ + "search --name '" + kDrawnTitle + "' 2>/dev/null"));
      window_.clear();
      for (std::string id; std::getline(found, id);)
        if (!id.empty() && viewers(id, not_pid)) window_ = id;
      return !window_.empty() || viewer_->ended();
    })) << log();
    ASSERT_FALSE(window_.empty()) << "no viewer window\n" << log() << ended_how();
  }

  // How the viewer ended, when it has.
  std::string ended_how() {
    if (!viewer_->ended()) return "";
    const int st = viewer_->status;
    return WIFEXITED(st) ? "the viewer exited with " + std::to_string(WEXITSTATUS(st)) + "\n"
                         : "the viewer ended on signal " + std::to_string(WTERMSIG(st)) + "\n";
  }

  std::string log() const {
    std::ifstream in(dir_ / "viewer.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void send(const std::string& line) {
    std::ofstream out(dir_ / "commands", std::ios::app);
    out << line << "\n";
  }

  State dump() {
    fs::path file = dir_ / "state.txt";
    fs::remove(file);
    send("dump " + file.string());
    State state;
    bool done = eventually([&] {
      std::ifstream in(file);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return (text.size() >= 4 && text.compare(text.size() - 4, 4, "end\n") == 0) || viewer_->ended();
    });
    EXPECT_TRUE(done) << "no state from the viewer\n" << log();
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      state.text += line + "\n";
      size_t space = line.find(' ');
      state.lines.emplace(line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1));
    }
    return state;
  }

  // Waits until the viewer's state satisfies `done`; returns the last state
  // seen. The minute bounds a viewer that never gets there, however slowly a
  // loaded machine runs its frames.
  template <class F>
  State until(F done) {
    State state;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up && !viewer_->ended()) {
      state = dump();
      if (done(state)) return state;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    ADD_FAILURE() << "the viewer's state never came to what was expected; the last:\n"
                  << state.text << "the viewer's output:\n" << log() << ended_how();
    return state;
  }

  // Waits until the viewer has run `n` frames past those of `seen`: what was
  // set by then is drawn (a gauge's elements follow their tokens in its
  // frames), however slowly a loaded machine runs them.
  State frames_after(const State& seen, int n = 6) {
    const double frame = seen.numbers("frame").at(0);
    return until([&](const State& st) { return st.numbers("frame").at(0) >= frame + n; });
  }

  // Plays a recording the viewer wrote, into `out`: it must pass and end on
  // the final picture the viewer showed, which is returned.
  raster::Image expect_same_replay(const fs::path& recording, const fs::path& out) {
    const std::string replay = output_of(std::string(GAUGEHOST_EXE) + " play " + recording.string() + " -o " +
                                         out.string() + " 2>&1; echo exit $?");
    EXPECT_NE(replay.find("exit 0"), std::string::npos) << replay;
    raster::Image recorded, replayed;
    std::string error;
    EXPECT_TRUE(raster::read_png(fs::path(recording).replace_extension(".final.png").string(), recorded, error))
        << error;
    EXPECT_TRUE(raster::read_png((out / "final.png").string(), replayed, error)) << error;
    EXPECT_EQ(recorded.width, replayed.width);
    EXPECT_TRUE(recorded.pixels == replayed.pixels) << "the replay's final picture differs";
    return recorded;
  }

  // Real input, in window pixels.
  void xdo(const std::string& args) { std::system((xdo_ + args).c_str()); }
  void click(int x, int y, int button = 1) {
    xdo("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.1 click " +
        std::to_string(button));
  }
  void click_widget(const State& state, const std::string& name) {
    int x = 0, y = 0;
    ASSERT_TRUE(state.widget(name, x, y)) << "no widget " << name;
    click(x, y);
  }
  // Whether the viewer's state comes to `done` within about `seconds`; not a failure when it does not.
  template <class F>
  bool comes_to(F done, double seconds, State* seen = nullptr) {
    const auto until_time = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until_time && !viewer_->ended()) {
      State state = dump();
      if (done(state)) {
        if (seen) *seen = std::move(state);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  static bool field_has_keyboard(const State& st) {
    std::istringstream in(st.get("input"));
    int hovered, active, over, down, text;
    return in >> hovered >> active >> over >> down >> text && text == 1;
  }
  // Acts (a click, keys) and waits until the state comes to `done`. A loaded
  // machine may hand input to a frame that does not see it: when nothing came
  // of it for a while, it acts again (only what lost input leaves undone is
  // waited for, so an action is never counted twice).
  template <class A, class F>
  State again_until(A act, F done, const std::string& what) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      act();
      State state;
      if (comes_to(done, 6, &state)) return state;
      std::cerr << "note: nothing came of " << what << " (buttons seen, pointer: " << dump().get("buttons")
                << "); again\n";
    }
    return until(done);
  }
  template <class F>
  State press_at(int x, int y, F done) {
    return again_until([&] { click(x, y); }, done, "the click at " + std::to_string(x) + "," + std::to_string(y));
  }
  template <class F>
  State press(const State& state, const std::string& name, F done) {
    int x = 0, y = 0;
    if (!state.widget(name, x, y)) {
      ADD_FAILURE() << "no widget " << name;
      return state;
    }
    return press_at(x, y, done);
  }
  template <class F>
  State key_until(const std::string& keys, F done) {
    return again_until([&] { key(keys); }, done, "the keys " + keys);
  }
  // Clicks a text field and waits until it takes the keyboard, with all its
  // text selected (every field selects all when clicked), so what is typed
  // next replaces it.
  void click_field(const State& state, const std::string& name) {
    again_until([&] { click_widget(state, name); }, field_has_keyboard, "a click on the field " + name);
  }
  void key(const std::string& keys) { xdo("key --window " + window_ + " " + keys); }
  void type(const std::string& text) { xdo("type --window " + window_ + " --delay 30 '" + text + "'"); }
  // A panel point (1x) in window pixels at the state's zoom and pan.
  std::pair<int, int> at(const State& s, double px, double py) {
    std::vector<double> view = s.numbers("view"), pan = s.numbers("pan");
    double zoom = s.numbers("zoom").at(0);
    return {int(std::floor(view.at(0) + px * zoom - pan.at(0))) , int(std::floor(view.at(1) + py * zoom - pan.at(1)))};
  }

  raster::Image shot(const std::string& name) {
    fs::path file = dir_ / (name + ".png");
    fs::remove(file);
    send("screenshot " + file.string());
    raster::Image image;
    std::string error;
    EXPECT_TRUE(eventually([&] { return raster::read_png(file.string(), image, error); })) << error << "\n" << log();
    return image;
  }
  // A picture of the whole window into the test folder, to be looked at.
  void window_shot(const std::string& name) {
    fs::path file = dir_ / (name + ".png");
    fs::remove(file);
    send("window-shot " + file.string());
    EXPECT_TRUE(eventually([&] { return fs::exists(file); }));
  }

  // Esc quits unless a text field has the keyboard: a click on the status bar
  // lets any field go first.
  void quit() {
    State s = dump();
    std::vector<double> window = s.numbers("window");
    if (window.size() == 2) click(10, int(window[1]) - 8);
    // Esc is read against the frame before it: the click must have let every
    // field go first, or a loaded machine hands both to one frame.
    until([](const State& st) {
      std::istringstream in(st.get("input"));
      int hovered, active, over, down, text;
      return in >> hovered >> active >> over >> down >> text && active == 0 && text == 0;
    });
    // The window may be gone before the key's release reaches it. A key a
    // loaded machine hands to a frame that does not see it is pressed again.
    bool ended = false;
    for (int attempt = 0; attempt < 3 && !ended; ++attempt) {
      xdo("key --window " + window_ + " Escape 2>/dev/null");
      ended = eventually([&] { return viewer_->ended(); }, 8);
    }
    let_escape_go(xdo_);
    ASSERT_TRUE(ended) << "Esc did not quit; the viewer's state:\n" << dump().text;
    ASSERT_TRUE(WIFEXITED(viewer_->status));
    EXPECT_EQ(WEXITSTATUS(viewer_->status), 0) << log();
  }

  static int differing(const raster::Image& a, const raster::Image& b, const std::array<int, 4>& box, bool inside) {
    int n = 0;
    if (a.width != b.width || a.height != b.height) return -1;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        bool in = x >= box[0] && y >= box[1] && x < box[0] + box[2] && y < box[1] + box[3];
        if (in == inside && a.at(x, y) != b.at(x, y)) ++n;
      }
    return n;
  }

  static std::string display_;
  static Child* xvfb_;
  static Child* holder_;  // a client keeping the display from resetting
  fs::path dir_;
  std::string xdo_, window_;
  std::unique_ptr<Child> viewer_;
};

std::string Workbench::display_;
Child* Workbench::xvfb_ = nullptr;
Child* Workbench::holder_ = nullptr;

// The default panel worked with real input: the window fits the screen, the
// inspector edits a token and the needle moves, a click on the yoke button is
// logged with its gauge and the yoke token changes, the start switch at GRD
// spins engine 1 up, failure 11 freezes the ADF needle, and zoom 2 draws the
// gauges at twice their size.
TEST_F(Workbench, InspectorEventsFailuresAndZoomWithRealInput) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  State s = until([](const State& st) { return st.has("frame") && st.numbers("frame").at(0) > 2; });
  // Never larger than the screen: the viewer's own view and X's.
  std::vector<double> window = s.numbers("window"), screen = s.numbers("screen");
  ASSERT_EQ(window.size(), 2u);
  EXPECT_LE(window[0], 1600);
  EXPECT_LE(window[1], 1000);
  EXPECT_EQ(screen, (std::vector<double>{1600, 1000}));
  std::string geometry = output_of(xdo_ + "getwindowgeometry " + window_);
  EXPECT_NE(geometry.find("Geometry:"), std::string::npos) << geometry;
  EXPECT_EQ(s.numbers("zoom").at(0), 1) << "the default panel fits at 1:1 beside the inspector";
  window_shot("1-opened");

  // Token 150 typed into its field: the hydraulic needle moves, and nothing
  // else on the panel changes.
  raster::Image before = shot("hydraulic-8192");
  click_field(s, "search");
  type("150");
  // Return: the field lets the keyboard go.
  s = key_until("Return", [](const State& st) {
    int x, y;
    return st.get("search") == "150" && st.widget("token-150-field", x, y) && !st.widget("token-25-field", x, y);
  });
  click_field(s, "token-150-field");
  type("16384");
  s = key_until("Return", [](const State& st) { return st.token(150) == 16384; });
  s = frames_after(s);
  raster::Image after = shot("hydraulic-16384");
  std::array<int, 4> hyd{};
  ASSERT_TRUE(s.gauge("hydpress", hyd));
  EXPECT_GT(differing(before, after, hyd, true), 200) << "the hydraulic needle did not move";
  EXPECT_EQ(differing(before, after, hyd, false), 0) << "something beside the hydraulic gauge changed";
  window_shot("2-token-150-edited");
  // The window shows that picture: the gauge's box in the window is the
  // panel picture's, pixel for pixel.
  raster::Image on_screen;
  std::string shot_error;
  ASSERT_TRUE(raster::read_png((dir_ / "2-token-150-edited.png").string(), on_screen, shot_error)) << shot_error;
  auto [wx, wy] = at(s, hyd[0], hyd[1]);
  int unlike = 0;
  for (int y = 0; y < hyd[3]; ++y)
    for (int x = 0; x < hyd[2]; ++x)
      if (on_screen.at(wx + x, wy + y) != (after.at(hyd[0] + x, hyd[1] + y) | 0xFF000000u)) ++unlike;
  EXPECT_EQ(unlike, 0) << "the window does not show the panel's latest picture";

  // The yoke button (panel 1150,380 shown 38 x 38) clicked: event 65908 from
  // the yoke gauge's area 0, and the sim model hides the yoke (token 1000).
  EXPECT_EQ(s.token(1000), 1);
  s = press(s, "tab-Events", [](const State& st) { int x, y; return st.widget("events-clear", x, y); });
  click_widget(s, "events-clear");
  auto [yx, yy] = at(s, 1169, 399);
  s = press_at(yx, yy, [](const State& st) { return st.has_event(65908, "yoketoggle area 0"); });
  EXPECT_EQ(s.token(1000), 0);
  // The pointer resting there: a tooltip tells the area's element, cursor,
  // help, flags and event.
  const auto tooltip_has = [](const State& st, const std::string& text) {
    for (const auto& line : st.all("tooltip"))
      if (line.find(text) != std::string::npos) return true;
    return false;
  };
  s = until([&](const State& st) { return tooltip_has(st, "fires 65908"); });
  EXPECT_TRUE(tooltip_has(s, "yoketoggle root")) << s.text;
  EXPECT_TRUE(tooltip_has(s, "area 0: cursor")) << s.text;
  window_shot("3-yoke-tooltip");
  click_widget(s, "tab-Events");
  window_shot("3-yoke-event-logged");

  // Engine start switch 1 clicked from OFF to GRD: the starter event 66300
  // comes every frame and engine 1's speed (token 625) rises.
  double speed = s.token(625);
  auto [sx, sy] = at(s, 570, 470);
  s = press_at(sx, sy, [](const State& st) { return st.has_event(66300, "enginestart"); });
  s = until([&](const State& st) { return st.token(625) > speed + 4; });
  State later = until([&](const State& st) { return st.token(625) > s.token(625); });
  EXPECT_GT(later.token(625), s.token(625)) << "engine 1 does not spin up";
  s = press(later, "tab-Tokens", [](const State& st) { int x, y; return st.widget("search", x, y); });
  click_field(s, "search");
  type("625");
  s = key_until("Return", [](const State& st) { int x, y; return st.get("search") == "625" && st.widget("token-625-field", x, y); });
  window_shot("4-engine-1-starting");

  // Pinned, engine 1's speed holds against the sim model, which would spin
  // it up or run it down.
  auto pin_of = [](const State& st, uint32_t token) {
    for (const auto& line : st.all("pin")) {
      std::istringstream in(line);
      uint32_t t;
      double v;
      if (in >> t >> v && t == token) return v;
    }
    return double(NAN);
  };
  s = press(s, "token-625-pin", [&](const State& st) { return !std::isnan(pin_of(st, 625)); });
  const double held = pin_of(s, 625), pinned_at = s.numbers("frame").at(0);
  s = until([&](const State& st) { return st.numbers("frame").at(0) > pinned_at + 10; });
  EXPECT_EQ(s.token(625), held) << "the pinned token moved";
  s = press(s, "token-625-pin", [&](const State& st) { return std::isnan(pin_of(st, 625)); });

  // Pause stops the frames, Step runs one, and Run goes on.
  s = press(s, "pause", [](const State& st) { return st.get("paused") == "1"; });
  const double paused_at = s.numbers("frame").at(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  s = dump();
  EXPECT_EQ(s.numbers("frame").at(0), paused_at);
  s = press(s, "step", [&](const State& st) { return st.numbers("frame").at(0) == paused_at + 1; });
  s = press(s, "pause", [](const State& st) { return st.get("paused") == "0"; });

  // Flag word 55's bit 0x80, one of the two the radio magnetic indicators test.
  click_field(s, "search");
  type("55");
  // The list is laid out for the whole text, not for a first "5".
  s = key_until("Return", [](const State& st) { int x, y; return st.get("search") == "55" && st.widget("token-55-bit-0x80", x, y); });
  s = press(s, "token-55-bit-0x80", [](const State& st) { return st.token(55) == 128; });

  // Failure 11 from the Failures tab: the ADF indicator (rmiadf) freezes
  // while its bearing (token 39) changes; repaired, it follows again.
  s = press(s, "tab-Failures", [](const State& st) { int x, y; return st.widget("failure-11", x, y); });
  s = press(s, "failure-11", [](const State& st) { return !st.all("failure").empty() && st.get("failure") == "11"; });
  std::array<int, 4> adf{};
  ASSERT_TRUE(s.gauge("rmiadf", adf));
  raster::Image frozen = shot("adf-before");
  send("set 39 100");
  s = until([](const State& st) { return st.token(39) == 100; });
  s = frames_after(s);
  raster::Image still = shot("adf-failed");
  EXPECT_EQ(differing(frozen, still, adf, true), 0) << "the failed ADF indicator moved";
  window_shot("5-failure-11");
  s = press(s, "failure-11", [](const State& st) { return st.all("failure").empty(); });
  s = frames_after(s);
  raster::Image repaired = shot("adf-repaired");
  EXPECT_GT(differing(frozen, repaired, adf, true), 100) << "the repaired ADF indicator did not follow token 39";

  // Zoom: the wheel over the panel steps it, and at 2 the gauges are drawn
  // at twice their size: the hydraulic gauge's picture is not a magnified
  // 1x picture (whose 2 x 2 blocks would all be of one colour).
  // Three steps of the wheel: 1.25, 1.5, 2.
  auto [hx, hy] = at(s, 945, 160);
  xdo("mousemove --window " + window_ + " " + std::to_string(hx) + " " + std::to_string(hy) +
      " sleep 0.1 click 4 sleep 0.2 click 4 sleep 0.2 click 4");
  s = until([](const State& st) { return st.numbers("zoom").at(0) == 2; });
  // The panel point under the pointer stayed under it across (the view
  // keeps the panel's top edge at 1.25x, which is barely taller than the view).
  EXPECT_NEAR(at(s, 945, 160).first, hx, 2);
  EXPECT_EQ(s.numbers("picture"), (std::vector<double>{2440, 1280}));
  std::array<int, 4> big{};
  ASSERT_TRUE(s.gauge("hydpress", big));
  EXPECT_EQ(big[2], 2 * hyd[2]);
  raster::Image zoomed = shot("zoom-2");
  ASSERT_EQ(zoomed.width, 2440);
  int blocks = 0, mixed = 0;
  for (int y = big[1]; y + 1 < big[1] + big[3]; y += 2)
    for (int x = big[0]; x + 1 < big[0] + big[2]; x += 2) {
      uint32_t p = zoomed.at(x, y);
      ++blocks;
      if (zoomed.at(x + 1, y) != p || zoomed.at(x, y + 1) != p || zoomed.at(x + 1, y + 1) != p) ++mixed;
    }
  EXPECT_GT(mixed, blocks / 20) << mixed << " of " << blocks << " blocks: a magnified picture";
  // Every window pixel stays on the screen at any zoom.
  window = s.numbers("window");
  EXPECT_LE(window[0], 1600);
  EXPECT_LE(window[1], 1000);
  send("areas on");
  window_shot("6-zoom-2-areas");

  // Panned by a middle-button drag: the view moves by what the pointer moved.
  std::vector<double> pan = s.numbers("pan"), view = s.numbers("view");
  const int cx = int(view.at(0) + view.at(2) / 2), cy = int(view.at(1) + view.at(3) / 2);
  xdo("mousemove --window " + window_ + " " + std::to_string(cx) + " " + std::to_string(cy) +
      " sleep 0.1 mousedown 2 sleep 0.1 mousemove --window " + window_ + " " + std::to_string(cx - 100) + " " +
      std::to_string(cy - 50) + " sleep 0.1 mouseup 2");
  s = until([&](const State& st) { return st.numbers("pan") != pan; });
  EXPECT_EQ(s.numbers("pan"), (std::vector<double>{pan[0] + 100, pan[1] + 50}));

  // C: a contact sheet of every gauge at the current state.
  key("c");
  raster::Image sheet;
  std::string sheet_error;
  EXPECT_TRUE(eventually([&] {
    return raster::read_png((dir_ / "shots" / "contact-sheet-1.png").string(), sheet, sheet_error);
  })) << sheet_error;
  EXPECT_GT(sheet.width, 2 * 392) << "the sheet holds the gauges at their shown sizes";
  quit();
}

// A token's field holds every digit of the value (it showed six: Enter on a
// field left as it was set 123456789 to 123457000), and what a field cannot
// hold is refused with a message, the value kept (nine hex digits typed into
// a flag word's field were cut to its low 32 bits).
TEST_F(Workbench, TokenFieldsKeepEveryDigitAndRefuseWhatDoesNotFit) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  until([](const State& st) { return st.numbers("frame").at(0) > 2; });
  const auto let_go = [](const State& st) { return !field_has_keyboard(st); };
  struct Case {
    uint32_t token;
    const char* value;  // set by command, then Enter on its field
  };
  for (const Case& c : {Case{25, "123456789"}, Case{31, "12.3456789"}}) {
    SCOPED_TRACE(c.token);
    send("set " + std::to_string(c.token) + " " + c.value + "\nsearch " + std::to_string(c.token));
    const std::string field = "token-" + std::to_string(c.token) + "-field";
    State s = until([&](const State& st) {
      int x, y;
      return st.token(c.token) == std::strtod(c.value, nullptr) && st.widget(field, x, y);
    });
    click_field(s, field);
    s = key_until("Return", let_go);
    EXPECT_EQ(s.token(c.token), std::strtod(c.value, nullptr)) << s.text;
  }

  // Typed (or pasted) with blanks around it: the value is taken (it was
  // refused as not a number).
  for (const Case& c : {Case{150, " 12000 "}, Case{31, "   -12.5  "}}) {
    SCOPED_TRACE(c.value);
    send("search " + std::to_string(c.token));
    const std::string field = "token-" + std::to_string(c.token) + "-field";
    State s = until([&](const State& st) { int x, y; return st.widget(field, x, y); });
    click_field(s, field);
    type(c.value);
    s = key_until("Return", let_go);
    EXPECT_EQ(s.token(c.token), std::strtod(c.value, nullptr)) << s.text;
    EXPECT_FALSE(s.says("error", "token " + std::to_string(c.token))) << s.text;
  }

  send("search 55");
  State s = until([](const State& st) { int x, y; return st.widget("token-55-field", x, y); });
  click_field(s, "token-55-field");
  type("100000088");
  s = key_until("Return", let_go);
  EXPECT_EQ(s.token(55), 0) << s.text;
  EXPECT_TRUE(s.says("error", "more than 32 bits")) << s.text;
  click_field(s, "token-55-field");
  type("88");
  s = key_until("Return", [](const State& st) { return st.token(55) == 0x88; });
  quit();
}

// At the narrowest window the viewer takes (480 x 360) every control of the
// sidebar's toolbar is inside the window (Night, Rec, Shot and Sheet were cut
// off, out of reach), and on the Gauges tab no Reload button covers the size
// and place beside a gauge's name.
TEST_F(Workbench, EveryControlIsInReachInTheNarrowestWindow) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  until([](const State& st) { return st.numbers("frame").at(0) > 2; });
  xdo("windowsize " + window_ + " 480 360");
  send("tab Gauges");
  State s = until([](const State& st) { return st.numbers("window") == std::vector<double>{480, 360}; });
  const double at = s.numbers("frame").at(0);
  s = until([&](const State& st) { return st.numbers("frame").at(0) > at + 3; });
  const auto box = [&](const std::string& name) {
    for (const auto& line : s.all("widget")) {
      std::istringstream in(line);
      std::string n;
      std::array<double, 4> b{};
      if (in >> n >> b[0] >> b[1] >> b[2] >> b[3] && n == name) return b;
    }
    ADD_FAILURE() << "no widget " << name << "\n" << s.text;
    return std::array<double, 4>{};
  };
  for (const char* name : {"pause", "step", "rate", "night", "record", "fit", "one-to-one", "zoom-out", "zoom-in",
                           "areas", "shot", "sheet"}) {
    const auto b = box(name);
    EXPECT_LE(b[0] + b[2], 480) << name << " is cut off by the window's edge";
  }
  for (const auto& line : s.all("gauge")) {
    const std::string name = line.substr(0, line.find(' '));
    const auto place = box("place-" + name), reload = box("reload-" + name);
    const bool apart = place[0] + place[2] <= reload[0] || reload[0] + reload[2] <= place[0] ||
                       place[1] + place[3] <= reload[1] || reload[1] + reload[3] <= place[1];
    EXPECT_TRUE(apart) << name << ": the Reload button covers its size and place";
    EXPECT_LE(place[0] + place[2], 480) << name;
    EXPECT_LE(reload[0] + reload[2], 480) << name;
  }
  window_shot("narrowest");
  // The event log's fold count stands inside the window, after a long source
  // too (it was drawn past the column's edge, out of sight).
  send("tab Events");
  s = until([](const State& st) { int x, y; return st.widget("events-count-top", x, y); });
  const auto count = box("events-count-top");
  EXPECT_GT(count[2], 0);
  EXPECT_LE(count[0] + count[2], 480) << "the fold count is past the window's edge";
  window_shot("narrowest-events");
  quit();
}

// Night lighting switched while paused shows at once on the gauges, in the
// window, a screenshot and a contact sheet (the panel's base was dimmed and
// the gauges stayed lit until a frame ran); switched back, the day picture
// is the one before, to the byte, also at another zoom.
TEST_F(Workbench, NightLightingShowsOnTheGaugesWhilePaused) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  until([](const State& st) { return st.numbers("frame").at(0) > 2; });
  send("pause");
  State s = until([](const State& st) { return st.get("paused") == "1"; });
  std::array<int, 4> box{};
  ASSERT_TRUE(s.gauge("hydpress", box));  // no element of it is bright
  const raster::Image day = shot("day");
  const auto sheet = [&](const std::string& name) {
    const fs::path file = dir_ / (name + ".png");
    send("contact-sheet " + file.string());
    raster::Image image;
    std::string error;
    EXPECT_TRUE(eventually([&] { return raster::read_png(file.string(), image, error); })) << error;
    return image;
  };
  const raster::Image day_sheet = sheet("day-sheet");
  send("night on");
  until([](const State& st) { return st.get("night") == "1"; });
  const raster::Image night = shot("night");
  // The dial's middle: the gauge's own pixels, not the base between its corners.
  const std::array<int, 4> dial{box[0] + box[2] / 4, box[1] + box[3] / 4, box[2] / 2, box[3] / 2};
  EXPECT_GT(differing(day, night, dial, true), 500) << "the gauge is not dimmed";
  const raster::Image night_sheet = sheet("night-sheet");
  EXPECT_GT(differing(day_sheet, night_sheet, {0, 0, day_sheet.width, day_sheet.height}, true), 500);
  window_shot("night-paused");
  send("night off");
  until([](const State& st) { return st.get("night") == "0"; });
  EXPECT_EQ(differing(day, shot("day-again"), {0, 0, day.width, day.height}, true), 0);
  // Zoomed first, the gauges are placed again at the zoom: switched to night
  // and back they show what they showed, not their elements as they start
  // (the radio magnetic indicators' needles at rest, the readouts blank).
  send("zoom 0.5");
  until([](const State& st) { return st.get("zoom") == "0.5"; });
  const raster::Image zoomed = shot("zoomed-day");
  send("night on");
  until([](const State& st) { return st.get("night") == "1"; });
  send("night off");
  until([](const State& st) { return st.get("night") == "0"; });
  const raster::Image zoomed_again = shot("zoomed-day-again");
  EXPECT_EQ(differing(zoomed, zoomed_again, {0, 0, zoomed.width, zoomed.height}, true), 0)
      << "the gauges zoomed show other values after night lighting";
  window_shot("zoomed-night-and-back");
  EXPECT_EQ(s.numbers("frame").at(0), dump().numbers("frame").at(0)) << "a frame ran";
  send("resume");
  quit();
}

// Scrolled down the event log, the lines in view stay in view as new ones
// come in at the top (with repeats not folded the engine start panel's two
// events a frame slid them away, 36 lines a second); scrolled back to the
// top, it shows the newest again.
TEST_F(Workbench, TheEventLogHoldsItsPlaceWhileScrolled) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  send("tab Events");
  State s = until([](const State& st) { int x, y; return st.widget("events-fold", x, y); });
  s = press(s, "events-fold", [](const State& st) { return st.all("event").size() > 120; });
  int x = 0, y = 0;
  ASSERT_TRUE(s.widget("events-clear", x, y));
  // Over the log's lines, the wheel down five notches (about 19 lines): the
  // line at the top is then well below the newest.
  const auto serial = [](const State& st, const char* what) { return std::strtoull(st.get(what).c_str(), nullptr, 10); };
  const auto top = [&](const State& st) { return serial(st, "events-top"); };
  s = again_until([&] { xdo("mousemove --window " + window_ + " " + std::to_string(x + 60) + " " +
                            std::to_string(y + 200) + " sleep 0.1 click --repeat 5 5"); },
                  [&](const State& st) { return top(st) > 0 && top(st) + 10 < serial(st, "events-newest"); },
                  "the wheel over the log");
  const uint64_t held = top(s);
  const double frame = s.numbers("frame").at(0);
  s = until([&](const State& st) { return st.numbers("frame").at(0) > frame + 18; });
  EXPECT_EQ(top(s), held) << "the lines in view slid away";
  window_shot("scrolled");
  // The wheel back up takes the view up also while every frame brings new
  // lines (at the top rate, as on a slow machine at any rate).
  send("rate 240");
  until([](const State& st) { return st.get("rate") == "240"; });
  xdo("mousemove --window " + window_ + " " + std::to_string(x + 60) + " " + std::to_string(y + 200) +
      " sleep 0.1 click --repeat 30 4");
  s = until([&](const State& st) { return top(st) > held + 36; });
  quit();
}

// A module rebuilt while the viewer shows it is swapped in place with the
// token values kept; a broken file shows the loader's message and the old
// gauge runs on; an edited panel file is built again with the values kept.
TEST_F(Workbench, SwapsRebuiltModulesAndKeepsTheOldOnABrokenFile) {
  fs::path live = dir_ / "live.so";
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x1.so", live);
  fs::path panel = dir_ / "bench.panel";
  auto write_panel = [&](const std::string& extra) {
    std::ofstream(dir_ / "bench.panel.tmp") << "panel \"Bench\"\nsize 420x240\ngauge hydpress at 10,10 size 200\n"
                                            << "gauge " << live.string() << " at 260,40 size 120\n"
                                            << "set 1 = 40\n" << extra;
    fs::rename(dir_ / "bench.panel.tmp", panel);
  };
  write_panel("");
  ASSERT_NO_FATAL_FAILURE(start(panel.string()));
  send("set 150 12000");
  send("fail 16");
  State s = until([](const State& st) { return st.token(150) == 12000 && st.numbers("frame").at(0) > 2; });
  // The token shows set before a frame has drawn it: on a loaded machine the
  // first shot held the hydraulic needle where it was.
  s = frames_after(s);
  std::array<int, 4> box{};
  ASSERT_TRUE(s.gauge("live", box));
  raster::Image x1 = shot("needle-x1");

  // Rebuilt with twice the needle scale (written beside, then moved over).
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x2.so", dir_ / "live.tmp");
  fs::rename(dir_ / "live.tmp", live);
  s = until([](const State& st) { return st.reloads("live") == 1; });
  EXPECT_EQ(s.token(150), 12000);
  EXPECT_EQ(s.token(1), 40);
  EXPECT_EQ(s.get("failure"), "16");
  s = frames_after(s);
  raster::Image x2 = shot("needle-x2");
  EXPECT_GT(differing(x1, x2, box, true), 20) << "the rebuilt needle is not shown";
  EXPECT_EQ(differing(x1, x2, box, false), 0) << "the rest of the panel changed";
  window_shot("1-reloaded");

  // A broken file: refused with the loader's message, the x2 gauge runs on.
  std::ofstream(dir_ / "live.tmp") << "not a module";
  fs::rename(dir_ / "live.tmp", live);
  s = until([](const State& st) {
    for (auto& e : st.all("error"))
      if (e.find("refused") != std::string::npos && e.find("live.so") != std::string::npos) return true;
    return false;
  });
  send("set 1 41");
  s = frames_after(until([](const State& st) { return st.token(1) == 41; }));
  raster::Image still = shot("needle-kept");
  EXPECT_GT(differing(x2, still, box, true), 0) << "the old gauge stopped";
  window_shot("2-refused");

  // The panel file edited: built again, the values kept.
  write_panel("label \"EDITED\" at 10,210 size 200x20\n");
  s = until([](const State& st) { return st.says("message", "panel file changed"); });
  EXPECT_EQ(s.token(150), 12000);
  EXPECT_EQ(s.token(1), 41);
  EXPECT_EQ(s.reloads("live"), 1);

  // A panel that reads but does not build: the one shown comes back as it
  // was, its values, view and event log kept.
  const fs::path broken = dir_ / "broken.panel";
  std::ofstream(broken) << "panel \"Broken\"\nsize 300x200\ngauge " << (dir_ / "missing.so").string() << " at 0,0\n";
  send("zoom 1.5");
  const State before = until([](const State& st) { return st.get("zoom") == "1.5"; });
  send("open " + broken.string());
  s = until([](const State& st) { return st.says("error", "cannot be built"); });
  EXPECT_EQ(s.get("panel"), before.get("panel"));
  EXPECT_EQ(s.token(150), 12000);
  EXPECT_EQ(s.token(1), 41);
  EXPECT_EQ(s.get("zoom"), "1.5");
  EXPECT_EQ(s.get("pan"), before.get("pan"));
  EXPECT_EQ(s.all("event").size(), before.all("event").size());
  // The message moved the sidebar down: its widgets as drawn since.
  s = frames_after(s, 3);

  // Another panel opened from the Gauges tab, without a restart.
  s = press(s, "tab-Gauges", [](const State& st) { int x, y; return st.widget("open-path", x, y); });
  click_field(s, "open-path");
  type((fs::path(GAUGESET_SOURCE_DIR) / "panels" / "default.panel").string());
  s = key_until("Return", [](const State& st) { std::array<int, 4> b{}; return st.gauge("yoketoggle", b); });
  std::array<int, 4> none{};
  EXPECT_FALSE(s.gauge("live", none));
  EXPECT_EQ(s.get("panel"), (fs::path(GAUGESET_SOURCE_DIR) / "panels" / "default.panel").string());
  quit();
}

// On a panel.cfg, which names the gauge beside its module, a rebuilt module
// holding another gauge is refused as the file's first reading refuses it (it
// was swapped in without a word), as is a copy cut short; the old gauge runs
// on, and the good file back is taken, the refusal shown above the tabs gone
// with it (it stayed there in red, naming a file no longer there).
TEST_F(Workbench, RefusesARebuiltModuleOfAnotherGaugeOnAPanelCfg) {
  std::string error;
  const fs::path aircraft = dir_ / "aircraft", gauges = dir_ / "gauges";
  fs::create_directories(aircraft);
  fs::create_directories(gauges);
  const fs::path good = fs::path(GAUGESET_MODULE_DIR) / "hydpress.so", live = gauges / "hydpress.so";
  fs::copy_file(good, live);
  ASSERT_TRUE(raster::write_bmp24((aircraft / "main.bmp").string(), raster::Image(300, 200, 0xFF203040u), error));
  std::ofstream(aircraft / "panel.cfg") << "[Window00]\nfile=main.bmp\ngauge00=hydpress!hydpress, 10, 10, 150\n";
  ASSERT_NO_FATAL_FAILURE(start((aircraft / "panel.cfg").string(), {"--gauges", gauges.string()}));
  send("set 150 12000");
  State s = until([](const State& st) { return st.token(150) == 12000 && st.numbers("frame").at(0) > 2; });
  std::array<int, 4> box{};
  ASSERT_TRUE(s.gauge("hydpress", box));
  const auto replace = [&](const std::string& bytes) {
    std::ofstream(gauges / "hydpress.tmp", std::ios::binary) << bytes;
    fs::rename(gauges / "hydpress.tmp", live);
  };
  const auto bytes_of = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  const Case cases[] = {
      {"another gauge's module", bytes_of(fs::path(GAUGESET_MODULE_DIR) / "altalert.so"),
       "holds the gauge \"KWLP_ALTALERT\", not \"hydpress\""},
      {"a copy cut short", bytes_of(good).substr(0, 20000), "cut short"},
  };
  double value = 12000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    replace(c.bytes);
    s = until([&](const State& st) { return st.says("alert", "refused") && st.says("alert", c.says); });
    EXPECT_TRUE(s.says("alert", "the old one runs on")) << s.text;
    EXPECT_EQ(s.reloads("hydpress"), 0);
    std::array<int, 4> now{};
    EXPECT_TRUE(s.gauge("hydpress", now));
    EXPECT_EQ(now, box) << "the gauge shown is not the old one";
    // The old gauge runs on: its needle follows the pressure.
    const raster::Image before = shot("before");
    value -= 4000;
    send("set 150 " + std::to_string(int(value)));
    frames_after(until([&](const State& st) { return st.token(150) == value; }));
    EXPECT_GT(differing(before, shot("after"), box, true), 20) << "the old gauge stopped";
  }
  window_shot("1-refused");
  replace(bytes_of(good));
  s = until([](const State& st) { return st.reloads("hydpress") == 1; });
  EXPECT_FALSE(s.has("alert")) << s.text;
  EXPECT_EQ(s.token(150), value);
  window_shot("2-taken");
  quit();
}

// A layout file names a module file, not a gauge: a rebuilt file holding
// another gauge is taken, and the message says which gauge it holds now (it
// said only "Reloaded live").
TEST_F(Workbench, ARebuiltModuleOfAnotherGaugeOnALayoutFileIsSaidSo) {
  const fs::path live = dir_ / "live.so", panel = dir_ / "bench.panel";
  fs::copy_file(fs::path(GAUGESET_MODULE_DIR) / "hydpress.so", live);
  std::ofstream(panel) << "panel \"Bench\"\nsize 420x240\ngauge " << live.string() << " at 10,10 size 150\n";
  ASSERT_NO_FATAL_FAILURE(start(panel.string()));
  until([](const State& st) { return st.numbers("frame").at(0) > 2; });
  fs::copy_file(fs::path(GAUGESET_MODULE_DIR) / "altalert.so", dir_ / "live.tmp");
  fs::rename(dir_ / "live.tmp", live);
  State s = until([](const State& st) { return st.reloads("live") == 1; });
  EXPECT_TRUE(s.says("message", "Reloaded live from " + live.string() +
                                    " (it holds the gauge \"KWLP_ALTALERT\" now, not \"hydpress\")"))
      << s.text;
  quit();
}

// The inspector lists the tokens of the modules running now: a rebuilt module
// swapped in drops what the old one looked up (the altitude alert's
// reference, token 109, stayed listed under the hydraulic gauge) and an
// edited panel file built again lists what its gauges look up as they
// initialise, also paused (they were missing until frames ran). Paused, the
// gauges swapped in or built again show as they start.
TEST_F(Workbench, TheInspectorListsTheTokensOfTheModulesRunningNow) {
  const fs::path live = dir_ / "live.so", panel = dir_ / "bench.panel";
  fs::copy_file(fs::path(GAUGESET_MODULE_DIR) / "altalert.so", live);
  const auto write_panel = [&](const std::string& extra) {
    std::ofstream(dir_ / "bench.panel.tmp") << "panel \"Bench\"\nsize 420x240\ngauge " << live.string()
                                            << " at 10,10 size 150\n" << extra;
    fs::rename(dir_ / "bench.panel.tmp", panel);
  };
  write_panel("");
  ASSERT_NO_FATAL_FAILURE(start(panel.string()));
  const auto inspected = [](const State& st, const char* token) {
    const auto all = st.all("inspected");
    return std::find(all.begin(), all.end(), token) != all.end();
  };
  // "reads GAUGE T T ...": the tokens the inspector lists under the gauge.
  const auto reads = [](const State& st, const std::string& gauge, const std::string& token) {
    for (const auto& line : st.all("reads"))
      if ((line + " ").rfind(gauge + " ", 0) == 0) return (line + " ").find(" " + token + " ") != std::string::npos;
    return false;
  };
  State s = until([&](const State& st) { return inspected(st, "109") && inspected(st, "74"); });
  send("pause");
  until([](const State& st) { return st.get("paused") == "1"; });

  fs::copy_file(fs::path(GAUGESET_MODULE_DIR) / "hydpress.so", dir_ / "live.tmp");
  fs::rename(dir_ / "live.tmp", live);
  s = until([](const State& st) { return st.reloads("live") == 1; });
  EXPECT_TRUE(inspected(s, "150")) << s.text;
  EXPECT_FALSE(inspected(s, "109")) << "the old module's lookup is listed\n" << s.text;
  EXPECT_FALSE(inspected(s, "74")) << s.text;
  // Paused, the new gauge shows as it starts (it stood blank until a frame ran).
  const auto drawn = [&](const State& st, const std::string& name) {
    std::array<int, 4> box{};
    EXPECT_TRUE(st.gauge(name, box)) << name;
    const raster::Image picture = shot("paused-" + name);
    int n = 0;
    for (int y = box[1]; y < std::min(box[1] + box[3], picture.height); ++y)
      for (int x = box[0]; x < std::min(box[0] + box[2], picture.width); ++x) n += picture.at(x, y) != 0xFF37414Du;
    return n;
  };
  EXPECT_GT(drawn(s, "live"), 1000) << "the reloaded gauge is blank";
  window_shot("paused-reloaded");

  write_panel("gauge altalert at 200,10 size 150\n");
  s = until([](const State& st) { return st.says("message", "panel file changed"); });
  EXPECT_EQ(s.get("paused"), "1");
  EXPECT_TRUE(reads(s, "altalert", "109")) << "what the new gauge looks up as it initialises is missing\n" << s.text;
  EXPECT_FALSE(reads(s, "live", "109")) << s.text;
  EXPECT_GT(drawn(s, "live"), 1000) << "the panel built again shows blank gauges";
  EXPECT_TRUE(inspected(s, "150")) << s.text;
  quit();
}

// A rebuilt module whose gauge would reach past the panel at its placement
// (it was taken and drawn cut off without a word) is refused as the panel's
// first building refuses such a placement, naming the line, the size and the
// panel's; the old gauge runs on, and a rebuilt file that fits is taken.
TEST_F(Workbench, RefusesARebuiltModuleWhoseGaugeReachesPastThePanel) {
  const fs::path live = dir_ / "live.so", panel = dir_ / "bench.panel";
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x1.so", live);
  std::ofstream(panel) << "panel \"Bench\"\nsize 420x240\ngauge " << live.string() << " at 260,100 size 120\n";
  ASSERT_NO_FATAL_FAILURE(start(panel.string()));
  send("set 1 40");
  State s = until([](const State& st) { return st.token(1) == 40 && st.numbers("frame").at(0) > 2; });
  std::array<int, 4> box{};
  ASSERT_TRUE(s.gauge("live", box));
  const auto replace = [&](const fs::path& with) {
    fs::copy_file(with, dir_ / "live.tmp");
    fs::rename(dir_ / "live.tmp", live);
  };
  // The throttle quadrant, 126 x 180: 171 high at 120 wide, to 271 of 240.
  replace(fs::path(GAUGESET_MODULE_DIR) / "throttlequad.so");
  s = until([](const State& st) { return st.says("alert", "refused"); });
  EXPECT_TRUE(s.says("alert", "The rebuilt live is refused; the old one runs on: " + panel.string() +
                                  ":3: gauge live at 260,100 shown 120x171 reaches past the panel (420x240)"))
      << s.text;
  EXPECT_EQ(s.reloads("live"), 0);
  std::array<int, 4> now{};
  EXPECT_TRUE(s.gauge("live", now));
  EXPECT_EQ(now, box) << "the gauge shown is not the old one";
  const raster::Image before = shot("before");
  send("set 1 80");
  frames_after(until([](const State& st) { return st.token(1) == 80; }));
  EXPECT_GT(differing(before, shot("after"), box, true), 20) << "the old gauge stopped";
  window_shot("refused");

  replace(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x2.so");
  s = until([](const State& st) { return st.reloads("live") == 1; });
  EXPECT_FALSE(s.has("alert")) << s.text;

  // The panel file edited to place it past the panel: refused, and not said
  // to be built again (it was, above the refusal).
  std::ofstream(dir_ / "bench.tmp") << "panel \"Bench\"\nsize 420x240\ngauge " << live.string() << " at 260,150 size 120\n";
  fs::rename(dir_ / "bench.tmp", panel);
  s = until([](const State& st) { return st.says("alert", "cannot be built"); });
  EXPECT_TRUE(s.says("alert", "bench.panel:3: gauge live at 260,150 shown 120x120 reaches past the panel")) << s.text;
  EXPECT_FALSE(s.says("message", "built again")) << s.text;
  EXPECT_EQ(s.reloads("live"), 1) << "the panel did not run on as it was";
  quit();
}

// A rebuilt module whose gauge has no size at all (no root bitmap, design
// width 0; placed without a size) is refused as the panel's first building
// refuses it (it was taken, a gauge of 0 x 0 with nothing to see or click);
// the old gauge runs on.
TEST_F(Workbench, RefusesARebuiltModuleWhoseGaugeHasNoSize) {
  const fs::path live = dir_ / "live.so", panel = dir_ / "bench.panel";
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x1.so", live);
  std::ofstream(panel) << "panel \"Bench\"\nsize 420x240\ngauge " << live.string() << " at 260,100\n";
  ASSERT_NO_FATAL_FAILURE(start(panel.string()));
  send("set 1 40");
  State s = until([](const State& st) { return st.token(1) == 40 && st.numbers("frame").at(0) > 2; });
  std::array<int, 4> box{};
  ASSERT_TRUE(s.gauge("live", box));
  EXPECT_EQ(box, (std::array<int, 4>{260, 100, 40, 40}));
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_no_size.so", dir_ / "live.tmp");
  fs::rename(dir_ / "live.tmp", live);
  s = until([](const State& st) { return st.says("alert", "refused"); });
  EXPECT_TRUE(s.says("alert", "The rebuilt live is refused; the old one runs on: " + panel.string() +
                                  ":3: gauge live has no size (its root bitmap is missing)"))
      << s.text;
  EXPECT_EQ(s.reloads("live"), 0);
  std::array<int, 4> now{};
  EXPECT_TRUE(s.gauge("live", now));
  EXPECT_EQ(now, box) << "the gauge shown is not the old one";
  const raster::Image before = shot("before");
  send("set 1 80");
  const double frame = s.numbers("frame").at(0);
  until([&](const State& st) { return st.token(1) == 80 && st.numbers("frame").at(0) > frame + 3; });
  EXPECT_GT(differing(before, shot("after"), box, true), 20) << "the old gauge stopped";
  window_shot("refused");
  quit();
}

// A panel built again (F5) while a module file is gone, as a build leaves it
// for a moment, does not build: it says why and the panel runs on as it ran,
// from the copies its gauges ran from (the panel built again from the files
// failed too, and the viewer was left with no panel at all, saying also "Built
// the panel again"); a recording does not start on a panel file that does
// not build. The module file back, it is taken and the panel builds again,
// and the alert that it did not is gone, as is that of a mended panel file.
TEST_F(Workbench, APanelThatDoesNotBuildAgainRunsOnAsItRan) {
  const fs::path live = dir_ / "live.so", panel = dir_ / "bench.panel", away = dir_ / "live.away";
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x1.so", live);
  std::ofstream(panel) << "panel \"Bench\"\nsize 420x240\ngauge hydpress at 10,10 size 200\n"
                       << "gauge " << live.string() << " at 260,40 size 120\n";
  ASSERT_NO_FATAL_FAILURE(start(panel.string()));
  send("set 1 40");
  send("set 150 12000");
  State s = until([](const State& st) { return st.token(1) == 40 && st.numbers("frame").at(0) > 2; });
  std::array<int, 4> box{};
  ASSERT_TRUE(s.gauge("live", box));
  fs::rename(live, away);
  s = key_until("F5", [](const State& st) { return st.says("error", "cannot be built"); });
  EXPECT_TRUE(s.says("error", "bench.panel:4: " + live.string() + ": cannot copy the module file")) << s.text;
  EXPECT_FALSE(s.says("error", "Nor the previous one")) << s.text;
  EXPECT_FALSE(s.says("message", "Built the panel again")) << s.text;
  std::array<int, 4> now{};
  EXPECT_TRUE(s.gauge("live", now) && now == box) << s.text;
  EXPECT_TRUE(s.gauge("hydpress", now)) << s.text;
  EXPECT_EQ(s.token(150), 12000);
  s = key_until("r", [](const State& st) { return st.says("error", "Not recording"); });
  EXPECT_EQ(s.get("recording").substr(0, 1), "0") << s.text;
  // The gauge runs on from its copy.
  const raster::Image before = shot("before");
  send("set 1 80");
  const double frame = s.numbers("frame").at(0);
  until([&](const State& st) { return st.token(1) == 80 && st.numbers("frame").at(0) > frame + 3; });
  EXPECT_GT(differing(before, shot("after"), box, true), 20) << "the gauge stopped";
  window_shot("runs-on");
  fs::rename(away, live);
  s = until([](const State& st) { return st.reloads("live") == 1; });
  s = key_until("F5", [](const State& st) { return st.says("message", "Built the panel again"); });
  EXPECT_EQ(s.token(150), 12000);
  // Built, the alert above the tabs is gone (it stood there in red, saying
  // the panel does not build); so it goes once an edited panel file with a
  // mistake in it is mended.
  EXPECT_FALSE(s.has("alert")) << s.text;
  const auto write_panel = [&](const std::string& last) {
    std::ofstream(dir_ / "bench.tmp") << "panel \"Bench\"\nsize 420x240\ngauge hydpress at 10,10 size 200\n"
                                      << "gauge " << live.string() << " at 260,40 size 120\n" << last;
    fs::rename(dir_ / "bench.tmp", panel);
  };
  write_panel("set 1 =\n");
  s = until([](const State& st) { return st.says("alert", "The edited panel file is refused"); });
  write_panel("set 1 = 30\n");
  s = until([](const State& st) { return st.says("message", "The panel file changed: built again"); });
  EXPECT_FALSE(s.has("alert")) << s.text;
  quit();
}

// With a filter typed, Clear takes the lines the filter shows out of the
// event log and leaves the rest (it emptied the whole log, the hidden lines
// lost unseen).
TEST_F(Workbench, ClearWithAFilterTakesOnlyTheLinesShown) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  State s = press(until([](const State& st) { return st.numbers("frame").at(0) > 2; }), "tab-Events",
                  [](const State& st) { int x, y; return st.widget("events-filter", x, y); });
  // The yoke button (panel 1150,380 shown 38 x 38) logs its event beside the
  // engine start panel's, which comes every frame.
  auto [yx, yy] = at(s, 1169, 399);
  s = press_at(yx, yy, [](const State& st) {
    return st.has_event(65908, "yoketoggle area 0") && st.says("event", " enginestart");
  });
  send("pause");
  s = until([](const State& st) { return st.get("paused") == "1"; });
  const auto others = [](const State& st) {
    std::vector<std::string> out;
    for (const auto& line : st.all("event"))
      if (line.find("yoketoggle") == std::string::npos) out.push_back(line);
    return out;
  };
  const std::vector<std::string> kept = others(s);
  ASSERT_FALSE(kept.empty()) << s.text;
  click_field(s, "events-filter");
  type("yoke");
  s = key_until("Return", [](const State& st) { return st.get("events-filter") == "yoke" && !field_has_keyboard(st); });
  window_shot("filtered");
  s = press(s, "events-clear", [](const State& st) { return !st.has_event(65908, "yoketoggle"); });
  EXPECT_EQ(others(s), kept) << "the lines the filter hid are gone";
  quit();
}

// Zoomed, the Gauges and Areas tabs give each gauge's size and place and each
// mouse area's box as the file places them at 1x (divided back from the
// zoom's rounded pixels, the 38 x 38 yoke button read 39x39 at 70%).
TEST_F(Workbench, TheGaugesAndAreasTabsSayThePanelFilesPixelsWhenZoomed) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  const auto said = [](const State& st) {
    std::vector<std::string> out;
    for (const char* key : {"place", "area"})
      for (const auto& line : st.all(key)) out.push_back(std::string(key) + " " + line);
    return out;
  };
  const State one = until([](const State& st) { return st.get("zoom") == "1" && st.has("area"); });
  EXPECT_TRUE(one.says("place", "yoketoggle 38x38 at 1150,380")) << one.text;
  for (const char* zoom : {"0.7", "0.3", "1.7"}) {
    SCOPED_TRACE(zoom);
    send(std::string("zoom ") + zoom);
    const State s = until([&](const State& st) { return st.get("zoom") == zoom; });
    EXPECT_EQ(said(s), said(one));
  }
  send("tab Areas");
  // The hydraulic gauge's one area is its list's parent, whose help text
  // stands over the whole gauge: listed too (it was listed nowhere).
  const State areas = until([](const State& st) { int x, y; return st.widget("area-whole-hydpress", x, y); });
  EXPECT_TRUE(areas.says("area-whole", "hydpress cursor -1 help 0xA41B Hydraulic pressure")) << areas.text;
  window_shot("areas-at-1.7");
  quit();
}

// The area outlines draw the whole gauge's area (the list's parent, the
// hydraulic gauge's only area: drawn nowhere) as a dashed line round the
// gauge, told apart from the children's solid outlines; the pointer resting
// on it, the tooltip names it.
TEST_F(Workbench, TheAreaOutlinesDrawTheWholeGaugesArea) {
  const fs::path panel = dir_ / "areas.panel";
  std::ofstream(panel) << "panel \"Areas\"\nsize 320x240\nbackground 37414D\ngauge hydpress at 10,10 size 200\n"
                       << "gauge yoketoggle at 250,40 size 60\n";
  ASSERT_NO_FATAL_FAILURE(start(panel.string()));
  State s = until([](const State& st) { return st.numbers("frame").at(0) > 2; });
  // The pointer off the panel, so no area is hot.
  const std::vector<double> window = s.numbers("window");
  xdo("mousemove --window " + window_ + " " + std::to_string(int(window.at(0)) - 20) + " " +
      std::to_string(int(window.at(1)) - 8));
  send("pause");
  raster::Image off, on;
  std::string error;
  window_shot("areas-off");
  ASSERT_TRUE(raster::read_png((dir_ / "areas-off.png").string(), off, error)) << error;
  send("areas on");
  s = until([](const State& st) { return st.get("areas") == "1"; });
  window_shot("areas-on");
  ASSERT_TRUE(raster::read_png((dir_ / "areas-on.png").string(), on, error)) << error;
  ASSERT_EQ(off.width, on.width);
  // The share of a box's outermost ring of pixels that the outlines changed,
  // and of those the whole area's light grey.
  const auto ring = [&](const std::array<int, 4>& box, double& grey) {
    const auto [x0, y0] = at(s, box[0], box[1]);
    const int x1 = x0 + box[2] - 1, y1 = y0 + box[3] - 1;
    int n = 0, changed = 0, light = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        if (x != x0 && x != x1 && y != y0 && y != y1) continue;
        ++n;
        if (on.at(x, y) == off.at(x, y)) continue;
        ++changed;
        const uint32_t p = on.at(x, y);
        light += ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) > 180 && (p & 0xFF) > 180;
      }
    grey = changed ? double(light) / changed : 0;
    return double(changed) / n;
  };
  std::array<int, 4> hyd{}, yoke{};
  ASSERT_TRUE(s.gauge("hydpress", hyd));
  ASSERT_TRUE(s.gauge("yoketoggle", yoke));
  double grey = 0;
  const double dashed = ring(hyd, grey);
  EXPECT_GT(dashed, 0.4) << "the whole gauge's area is not outlined";
  EXPECT_LT(dashed, 0.8) << "the whole gauge's area is not dashed";
  EXPECT_GT(grey, 0.8) << "the whole gauge's outline is not light grey";
  // The yoke button's one child area covers the whole gauge: outlined solid.
  EXPECT_GT(ring(yoke, grey), 0.95) << "the child area's outline is not solid";
  // The pointer resting on the hydraulic gauge: the tooltip says it is over the whole gauge's area.
  const auto [hx, hy] = at(s, 110, 60);
  xdo("mousemove --window " + window_ + " " + std::to_string(hx) + " " + std::to_string(hy));
  s = until([](const State& st) {
    for (const auto& line : st.all("tooltip"))
      if (line.find("the whole gauge's area: cursor -1, help 0xA41B") != std::string::npos) return true;
    return false;
  });
  window_shot("areas-on-hot");
  quit();
}

// The inspector with values a simulator can hand a gauge: a token the host's
// table gives no range set to 1e308 (its slider's range went past what a
// slider takes, and the viewer ended on an assertion), and an infinity in a
// token's history (the plot's scale went infinite and its line lay flat for
// the 180 frames after, the rises and falls around it gone).
TEST_F(Workbench, TheInspectorShowsHugeAndNonFiniteValues) {
  fs::path live = dir_ / "live.so";
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x1.so", live);
  const fs::path panel = dir_ / "bench.panel";
  std::ofstream(panel) << "panel \"Bench\"\nsize 420x240\ngauge hydpress at 10,10 size 200\n"
                       << "gauge " << live.string() << " at 260,40 size 120\n";
  ASSERT_NO_FATAL_FAILURE(start(panel.string()));
  until([](const State& st) { return st.numbers("frame").at(0) > 2; });
  for (const char* value : {"1e308", "-1e308", "inf", "nan"}) {
    SCOPED_TRACE(value);
    send(std::string("set 1 ") + value);
    const double expected = std::strtod(value, nullptr);
    State s = until([&](const State& st) {
      const double t = st.token(1);
      return t == expected || (std::isnan(expected) && std::isnan(t));
    });
    // Drawn, and the viewer lives on.
    const double frame = s.numbers("frame").at(0);
    until([&](const State& st) { return st.numbers("frame").at(0) > frame + 3; });
  }
  // The pressure low, high, once infinite, then between: the plot rises and
  // falls over its height.
  send("search 150\npause\nset 150 0\nstep 60\nset 150 16000\nstep 60\nset 150 inf\nstep 1\n"
       "set 150 8000\nstep 40");
  until([](const State& st) { return st.token(150) == 8000; });
  const fs::path picture = dir_ / "plot.png";
  send("window-shot " + picture.string());
  raster::Image window;
  std::string error;
  ASSERT_TRUE(eventually([&] { return raster::read_png(picture.string(), window, error); })) << error;
  State s = dump();
  std::vector<double> plot;
  for (const auto& line : s.all("widget"))
    if (line.rfind("token-150-plot ", 0) == 0) {
      std::istringstream in(line.substr(15));
      for (double v; in >> v;) plot.push_back(v);
    }
  ASSERT_EQ(plot.size(), 4u) << s.text;
  // Rows of the plot's frame that its grey line crosses.
  int rows = 0;
  for (int y = int(plot[1]); y < int(plot[1] + plot[3]) && y < window.height; ++y) {
    bool line = false;
    for (int x = int(plot[0]); x < int(plot[0] + plot[2]) && x < window.width; ++x) {
      const uint32_t p = window.at(x, y);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      line |= r > 110 && std::abs(r - g) < 12 && std::abs(g - b) < 12;
    }
    rows += line;
  }
  EXPECT_GE(rows, 10) << "the plot lies flat";
  send("resume");
  quit();
}

// A session recorded in the viewer (R, a token edit, a click, a drag, a
// failure) replays with play to the same final picture and events.
TEST_F(Workbench, RecordedSessionReplaysToTheSamePicture) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  State s = until([](const State& st) { return st.numbers("frame").at(0) > 2; });
  s = key_until("r", [](const State& st) { return st.get("recording").rfind("1 ", 0) == 0; });
  fs::path recording = s.get("recording").substr(2);
  send("set 150 3000");
  auto [yx, yy] = at(s, 1169, 399);
  s = press_at(yx, yy, [](const State& st) { return st.token(1000) == 0; });
  // The left throttle lever, dragged up with the button held.
  auto [tx, ty] = at(s, 960, 424);
  auto [ux, uy] = at(s, 960, 360);
  xdo("mousemove --window " + window_ + " " + std::to_string(tx) + " " + std::to_string(ty) +
      " sleep 0.1 mousedown 1 sleep 0.1 mousemove --window " + window_ + " " + std::to_string(ux) + " " +
      std::to_string(uy + 20) + " sleep 0.1 mousemove --window " + window_ + " " + std::to_string(ux) + " " +
      std::to_string(uy) + " sleep 0.1 mouseup 1");
  s = until([](const State& st) { return st.token(128) > 0; });
  send("fail 1");
  send("night on");
  auto [sx, sy] = at(s, 570, 470);
  s = press_at(sx, sy, [](const State& st) { return st.has_event(66300, "enginestart"); });
  s = key_until("r", [](const State& st) { return st.get("recording").rfind("0", 0) == 0; });
  ASSERT_TRUE(eventually([&] { return fs::exists(fs::path(recording).replace_extension(".final.png")); }));
  quit();

  expect_same_replay(recording, dir_ / "replay");
  std::ifstream in(recording);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("expect events 65908=0"), std::string::npos) << text.substr(0, 2000);
  EXPECT_NE(text.find("set 150 = 3000"), std::string::npos);
  EXPECT_NE(text.find("fail 1"), std::string::npos);
  EXPECT_NE(text.find("night on"), std::string::npos) << "night lighting is not recorded";
  EXPECT_NE(text.find("expect token 625 = "), std::string::npos);
}

// A recording started with a failure on, and a module swapped in during it,
// replay to the picture the viewer showed: the panel built again for the
// recording, and the gauge swapped in, were shown drawn without an update, and
// their failed elements froze as drawn, which the replay did not do (the
// radio magnetic indicators differed).
TEST_F(Workbench, ARecordingWithAFailureOnReplaysToTheSamePicture) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  send("fail 11");
  State s = until([](const State& st) { return st.get("failure") == "11" && st.numbers("frame").at(0) > 2; });
  s = key_until("r", [](const State& st) { return st.get("recording").rfind("1 ", 0) == 0; });
  const fs::path recording = s.get("recording").substr(2);
  send("set 39 100");
  double frame = s.numbers("frame").at(0);
  s = until([&](const State& st) { return st.token(39) == 100 && st.numbers("frame").at(0) > frame + 2; });
  send("reload rmiadf");
  s = until([](const State& st) { return st.reloads("rmiadf") == 1; });
  frame = s.numbers("frame").at(0);
  s = until([&](const State& st) { return st.numbers("frame").at(0) > frame + 2; });
  s = key_until("r", [](const State& st) { return st.get("recording").rfind("0", 0) == 0; });
  ASSERT_TRUE(eventually([&] { return fs::exists(fs::path(recording).replace_extension(".final.png")); }));
  quit();
  expect_same_replay(recording, dir_ / "replay");
  std::ifstream in(recording);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("fail 11\n# The viewer showed these gauges"), std::string::npos) << text;
  EXPECT_NE(text.find("reload rmiadf\nsnapshot drawn-2\n"), std::string::npos) << text;
}

// On a panel.cfg, a recording started with a failure on replays every
// window as the viewer showed it: the recording built the panel again and
// drew every window without an update, its failed elements frozen so, while
// the replay draws so only the window it shows; a window shown later froze
// at its first updated frame there (the ADF needle at rest in the viewer,
// at its bearing in the replay).
TEST_F(Workbench, ARecordingWithAFailureOnReplaysEveryWindowOfAPanelCfg) {
  std::string error;
  const fs::path aircraft = dir_ / "aircraft";
  fs::create_directories(aircraft);
  ASSERT_TRUE(raster::write_bmp24((aircraft / "main.bmp").string(), raster::Image(240, 240, 0xFF203040u), error));
  ASSERT_TRUE(raster::write_bmp24((aircraft / "adf.bmp").string(), raster::Image(200, 200, 0xFF302010u), error));
  std::ofstream(aircraft / "panel.cfg") << "[Window Titles]\nWindow00=Main\nWindow01=ADF\n\n"
                                       "[Window00]\nfile=main.bmp\ngauge00=hydpress!hydpress, 10, 10, 200\n\n"
                                       "[Window01]\nfile=adf.bmp\ngauge00=rmiadf!rmiadf, 20, 20, 160\n";
  ASSERT_NO_FATAL_FAILURE(start((aircraft / "panel.cfg").string()));
  send("set 39 100");
  send("set 81 40");
  send("fail 11");
  State s = until([](const State& st) { return st.get("failure") == "11" && st.numbers("frame").at(0) > 2; });
  const fs::path recording = dir_ / "windows.scn";
  send("record " + recording.string());
  s = until([](const State& st) { return st.get("recording").rfind("1 ", 0) == 0; });
  s = frames_after(s);
  s = key_until("Tab", [](const State& st) { return st.get("showing") == "2 2"; });
  s = frames_after(s);
  send("record stop");
  s = until([](const State& st) { return st.get("recording").rfind("0", 0) == 0; });
  ASSERT_TRUE(eventually([&] { return fs::exists(fs::path(recording).replace_extension(".final.png")); }));
  window_shot("adf-window");
  quit();
  EXPECT_EQ(expect_same_replay(recording, dir_ / "replay").width, 200);
}

// The wheel zooms about the panel point under the pointer, also by the
// panel's edges, where the view was clamped to the panel and the point drifted
// away from the pointer (by a gauge at the bottom of the default panel,
// which fits the view at 1:1, the first step took it 100 pixels down): the
// point stays under the pointer at every step in and out, the gauge there
// stays the one hovered, and zoomed out again the view is where it started.
TEST_F(Workbench, WheelZoomKeepsThePointUnderThePointerAtThePanelsEdges) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  State s = until([](const State& st) { return st.numbers("frame").at(0) > 2; });
  ASSERT_EQ(s.numbers("zoom").at(0), 1);
  struct Case {
    const char* where;
    int x, y;  // a panel point at 1x
  };
  const Case cases[] = {
      {"the yoke button by the right edge", 1169, 399},
      {"the throttle quadrant by the bottom edge", 1000, 585},
      {"the VOR/DME indicator by the top-left corner", 46, 42},
  };
  const double steps[] = {1.25, 1.5, 2, 2.5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    send("zoom 1");
    send("pan 0 0");
    s = until([](const State& st) {
      return st.numbers("zoom").at(0) == 1 && st.numbers("pan") == std::vector<double>{0, 0};
    });
    const auto [wx, wy] = at(s, c.x + 0.5, c.y + 0.5);
    xdo("mousemove --window " + window_ + " " + std::to_string(wx) + " " + std::to_string(wy));
    s = until([&](const State& st) { return st.get("buttons").find(" at " + std::to_string(wx) + " ") != std::string::npos; });
    const std::string hovered = s.get("hover").substr(0, s.get("hover").find(' '));
    ASSERT_NE(hovered, "-1") << "no gauge under " << c.x << "," << c.y;
    // The panel point under the pointer, at 1x.
    const auto under = [&](const State& st) {
      const std::vector<double> view = st.numbers("view"), pan = st.numbers("pan");
      const double zoom = st.numbers("zoom").at(0);
      return std::pair<double, double>{(wx - view.at(0) + pan.at(0)) / zoom, (wy - view.at(1) + pan.at(1)) / zoom};
    };
    const auto [ux, uy] = under(s);
    const auto check = [&](const State& st) {
      const auto [x, y] = under(st);
      EXPECT_NEAR(x, ux, 0.05) << st.text;
      EXPECT_NEAR(y, uy, 0.05) << st.text;
      EXPECT_EQ(st.get("hover").substr(0, st.get("hover").find(' ')), hovered);
    };
    for (double z : steps) {
      s = again_until([&] { xdo("click 4"); },
                      [&](const State& st) { return st.numbers("zoom").at(0) == z; }, "the wheel up");
      s = until([&](const State& st) { return st.get("hover").rfind(hovered + " ", 0) == 0; });
      check(s);
    }
    window_shot(std::string("zoomed-at-") + std::to_string(c.x));
    for (int i = int(std::size(steps)) - 2; i >= -1; --i) {
      const double z = i >= 0 ? steps[i] : 1.0;
      s = again_until([&] { xdo("click 5"); },
                      [&](const State& st) { return st.numbers("zoom").at(0) == z; }, "the wheel down");
      s = until([&](const State& st) { return st.get("hover").rfind(hovered + " ", 0) == 0; });
      check(s);
    }
    const std::vector<double> pan = s.numbers("pan");
    EXPECT_NEAR(pan.at(0), 0, 0.01);
    EXPECT_NEAR(pan.at(1), 0, 0.01);
  }
  // Past its edge after a zoom, a pan takes the panel no further out but
  // brings it back.
  {
    send("zoom 1");
    send("pan 0 0");
    s = until([](const State& st) { return st.numbers("zoom").at(0) == 1 && st.numbers("pan") == std::vector<double>{0, 0}; });
    const auto [wx, wy] = at(s, 1000.5, 585.5);
    xdo("mousemove --window " + window_ + " " + std::to_string(wx) + " " + std::to_string(wy));
    s = until([&](const State& st) { return st.get("buttons").find(" at " + std::to_string(wx) + " ") != std::string::npos; });
    s = again_until([&] { xdo("click 4"); }, [](const State& st) { return st.numbers("zoom").at(0) == 1.25; }, "the wheel up");
    const double past = s.numbers("pan").at(1);
    ASSERT_GT(past, s.numbers("picture").at(1) - s.numbers("view").at(3)) << "the panel is not past its bottom edge";
    const auto drag = [&](int dy) {
      xdo("mousemove --window " + window_ + " 400 400 sleep 0.1 mousedown 2 sleep 0.1 mousemove --window " + window_ +
          " 400 " + std::to_string(400 + dy) + " sleep 0.1 mouseup 2");
    };
    const double releases = s.numbers("buttons").at(1);
    drag(-50);
    s = until([&](const State& st) { return st.numbers("buttons").at(1) > releases; });
    EXPECT_DOUBLE_EQ(s.numbers("pan").at(1), past) << "a pan took the panel further past its edge";
    drag(100);
    s = until([&](const State& st) { return std::abs(st.numbers("pan").at(1) - (past - 100)) < 0.01; });
  }
  // Below the panel, over no panel point, the wheel grows the panel from
  // where it stands: not pushed up out of the view.
  send("zoom 1");
  send("pan 0 0");
  s = until([](const State& st) { return st.numbers("zoom").at(0) == 1 && st.numbers("pan") == std::vector<double>{0, 0}; });
  const std::vector<double> view = s.numbers("view");
  ASSERT_GT(view.at(3), 660) << "no room below the panel";
  const auto [bx, by] = at(s, 600, 650);
  xdo("mousemove --window " + window_ + " " + std::to_string(bx) + " " + std::to_string(by));
  s = until([&](const State& st) { return st.get("buttons").find(" at " + std::to_string(bx) + " ") != std::string::npos; });
  s = again_until([&] { xdo("click 4"); }, [](const State& st) { return st.numbers("zoom").at(0) == 1.25; }, "the wheel up");
  const std::vector<double> pan = s.numbers("pan"), picture = s.numbers("picture");
  EXPECT_GE(pan.at(1), 0);
  EXPECT_LE(pan.at(1), std::max(0.0, picture.at(1) - view.at(3))) << s.text;
  quit();
}

// A view left past the panel's edges by a zoom at the pointer stays where the
// user left it through the panel built again (its file edited, F5) and a
// window resized (both snapped it back within the edges), as far as the new
// size allows: a view grown smaller than the part of the panel shown moves
// the panel only as far as it takes to keep it shown. A view within the
// edges is kept within them: one grown larger shows the panel whole.
TEST_F(Workbench, AViewPastThePanelsEdgesHoldsThroughARebuildAndAResize) {
  const fs::path panel = dir_ / "edge.panel";
  fs::copy_file(fs::path(GAUGESET_SOURCE_DIR) / "panels" / "default.panel", panel);
  ASSERT_NO_FATAL_FAILURE(start(panel.string()));
  State s = until([](const State& st) { return st.numbers("frame").at(0) > 2; });
  const std::vector<double> window = s.numbers("window");
  ASSERT_EQ(window.size(), 2u);
  const auto resize = [&](double w, double h) {
    xdo("windowsize " + window_ + " " + std::to_string(int(w)) + " " + std::to_string(int(h)));
    return until([&](const State& st) { return st.numbers("window") == std::vector<double>{w, h}; });
  };
  const auto zoom_at = [&](double zoom, double px, double py) {
    send("zoom 1");
    send("pan 0 0");
    State st = until([](const State& t) { return t.numbers("zoom").at(0) == 1 && t.numbers("pan") == std::vector<double>{0, 0}; });
    const auto [wx, wy] = at(st, px, py);
    const std::vector<double> view = st.numbers("view");
    EXPECT_LT(wx, view.at(0) + view.at(2)) << "the panel point " << px << "," << py << " is not in the view";
    EXPECT_LT(wy, view.at(1) + view.at(3)) << "the panel point " << px << "," << py << " is not in the view";
    std::ostringstream line;
    line << "zoom " << zoom << " " << wx << " " << wy;
    send(line.str());
    return until([&](const State& t) { return t.numbers("zoom").at(0) == zoom; });
  };

  // Past the bottom edge at 1.25, zoomed at the throttle quadrant.
  s = zoom_at(1.25, 1000.5, 585.5);
  const std::vector<double> past = s.numbers("pan");
  ASSERT_GT(past.at(1), s.numbers("picture").at(1) - s.numbers("view").at(3)) << "not past the bottom edge\n" << s.text;
  std::ofstream(panel, std::ios::app) << "label \"EDITED\" at 10,610 size 200x20\n";
  s = until([](const State& st) { return st.says("message", "panel file changed"); });
  EXPECT_EQ(s.numbers("pan"), past) << "the panel file built again moved the view";
  s = key_until("F5", [](const State& st) { return st.says("message", "Built the panel again"); });
  EXPECT_EQ(s.numbers("pan"), past) << "F5 moved the view";
  s = resize(window[0], window[1] - 60);
  EXPECT_EQ(s.numbers("pan"), past) << "a shorter window moved the view";
  s = resize(window[0], window[1]);
  EXPECT_EQ(s.numbers("pan"), past) << "the window back to its size moved the view";
  window_shot("1-past-the-bottom");

  // Zoomed out at the throttle quadrant to 0.5: past the left and top
  // edges, the whole panel shown. A view made narrower than the room the
  // panel and the space left of it take moves it left only until its right
  // edge meets the view's.
  s = zoom_at(0.5, 1000.5, 585.5);
  const std::vector<double> out = s.numbers("pan");
  ASSERT_LT(out.at(0), 0);
  ASSERT_LT(out.at(1), 0);
  const double room = s.numbers("picture").at(0) - out.at(0);
  ASSERT_LE(room, s.numbers("view").at(2)) << "the panel is not shown whole\n" << s.text;
  s = resize(std::floor(window[0] - (s.numbers("view").at(2) - room) - 40), window[1]);
  ASSERT_LT(s.numbers("view").at(2), room);
  EXPECT_DOUBLE_EQ(s.numbers("pan").at(0), s.numbers("picture").at(0) - s.numbers("view").at(2)) << s.text;
  EXPECT_DOUBLE_EQ(s.numbers("pan").at(1), out.at(1)) << s.text;
  window_shot("2-past-the-left-narrowed");

  // Within the edges at the right end, a wider view shows the panel to its
  // right edge, not cut off beside room for it.
  send("zoom 1.25");
  send("pan 99999 0");
  s = until([](const State& st) { return st.numbers("zoom").at(0) == 1.25 && st.numbers("pan").at(0) > 0; });
  EXPECT_DOUBLE_EQ(s.numbers("pan").at(0), s.numbers("picture").at(0) - s.numbers("view").at(2));
  s = resize(window[0], window[1]);
  EXPECT_DOUBLE_EQ(s.numbers("pan").at(0), std::max(0.0, s.numbers("picture").at(0) - s.numbers("view").at(2))) << s.text;
  quit();
}

// The view changed under a pointer that stays where it is: after a wheel
// zoom the hover names the gauge under the pointer, not the one its old
// place would be over at the new zoom, and a window made narrower under it
// puts it over the sidebar, not over the gauge it was on. A lever held through a zoom and a hot
// reload of its module drags on (it stuck, the moves reaching no drag), and
// the recording of it replays to the picture the viewer showed.
TEST_F(Workbench, ALeverHeldThroughAZoomAndAHotReloadDragsOnAndReplays) {
  const fs::path throttle = dir_ / "throttle.so";
  fs::copy_file(fs::path(GAUGESET_MODULE_DIR) / "throttlequad.so", throttle);
  const fs::path panel = dir_ / "lever.panel";
  // As large as the default panel, so that a zoom pans the view.
  std::ofstream(panel) << "panel \"Lever\"\nsize 1220x640\ngauge hydpress at 850,64 size 190\n"
                       << "gauge " << throttle.string() << " at 930,340 size 176\n";
  ASSERT_NO_FATAL_FAILURE(start(panel.string()));
  State s = until([](const State& st) { return st.numbers("frame").at(0) > 2; });
  ASSERT_EQ(s.numbers("zoom").at(0), 1);
  auto move_to = [&](const State& st, int px, int py) {
    auto [x, y] = at(st, px, py);
    xdo("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y));
  };
  // Over the hydraulic gauge, the wheel zooms in around the pointer (to
  // 1.25x, the view panned): the gauge stays under it, and the hover says so.
  move_to(s, 945, 160);
  s = until([](const State& st) { return st.get("hover").rfind("0 ", 0) == 0; });
  xdo("click 4");
  s = until([](const State& st) { return st.numbers("zoom").at(0) == 1.25; });
  ASSERT_NE(s.numbers("pan"), (std::vector<double>{0, 0}));
  s = until([](const State& st) { return st.get("hover").rfind("0 ", 0) == 0; });
  EXPECT_NE(s.get("hover").find("Hydraulic pressure"), std::string::npos) << s.get("hover");
  send("zoom 1");
  s = until([](const State& st) { return st.numbers("zoom").at(0) == 1 && st.get("hover").rfind("0 ", 0) == 0; });
  // The window made narrower, the sidebar comes over the resting pointer: it is over no gauge.
  const std::vector<double> size = s.numbers("window");
  ASSERT_EQ(size.size(), 2u);
  xdo("windowsize " + window_ + " 1100 " + std::to_string(int(size[1])));
  s = until([](const State& st) { return st.numbers("window").at(0) == 1100; });
  ASSERT_LT(s.numbers("view").at(2), at(s, 945, 160).first) << "the pointer is not over the sidebar";
  s = until([](const State& st) { return st.get("hover").rfind("-1 ", 0) == 0; });
  xdo("windowsize " + window_ + " " + std::to_string(int(size[0])) + " " + std::to_string(int(size[1])));
  s = until([&](const State& st) { return st.numbers("window") == size; });

  const fs::path recording = dir_ / "held.scn";
  send("record " + recording.string());
  s = until([](const State& st) { return st.get("recording").rfind("1 ", 0) == 0; });
  // The left lever (the throttle shown 176 x 251: its top 83 rows are the travel).
  move_to(s, 970, 420);
  xdo("sleep 0.1 mousedown 1 sleep 0.1");
  move_to(s, 970, 400);
  s = until([](const State& st) { return st.token(128) == 4634; });
  move_to(s, 970, 300);  // past the top end
  s = until([](const State& st) { return st.token(128) == 16383; });
  // Zoomed in and out with the lever held: it drags on.
  xdo("click 4");
  s = until([](const State& st) { return st.numbers("zoom").at(0) == 1.25; });
  xdo("click 5");
  s = until([](const State& st) { return st.numbers("zoom").at(0) == 1; });
  move_to(s, 970, 390);
  s = until([](const State& st) { return st.token(128) == 6592; });
  // Its module rebuilt with the lever held: the new one drags on.
  fs::copy_file(fs::path(GAUGESET_MODULE_DIR) / "throttlequad.so", dir_ / "throttle.tmp");
  fs::rename(dir_ / "throttle.tmp", throttle);
  s = until([](const State& st) { return st.reloads("throttle") == 1; });
  move_to(s, 970, 380);
  s = until([](const State& st) { return st.token(128) == 8550; });
  xdo("mouseup 1");
  s = until([](const State& st) { std::istringstream in(st.get("buttons")); int down, up; return in >> down >> up && down == up; });
  send("record stop");
  s = until([](const State& st) { return st.get("recording").rfind("0", 0) == 0; });
  ASSERT_TRUE(eventually([&] { return fs::exists(fs::path(recording).replace_extension(".final.png")); }));
  EXPECT_EQ(s.token(128), 8550);
  quit();

  expect_same_replay(recording, dir_ / "replay");
}

// A hot reload during a recording is in the file (reload GAUGE): the engine
// start panel's switch, put at GRD, is off again in the reloaded gauge, and
// the replay shows it so (without the line it replayed the switch at GRD). A
// token pinned while recording is set once. The gauge's long module path fits
// the Gauges tab, cut in the middle, and shows whole on hover.
TEST_F(Workbench, AHotReloadAndAPinWhileRecordingReplayToTheSamePicture) {
  const fs::path folder = dir_ / "a_rather_long_folder_name_for_the_builds_of_the_engine_panel" / "output";
  fs::create_directories(folder);
  const fs::path module = folder / "enginestart.so";
  fs::copy_file(fs::path(GAUGESET_MODULE_DIR) / "enginestart.so", module);
  const fs::path panel = dir_ / "start.panel";
  std::ofstream(panel) << "panel \"Start\"\nsize 600x260\ngauge " << module.string() << " at 0,0 size 392\n"
                       << "gauge hydpress at 420,10 size 150\nset 753=1\n";  // with power, GRD starts
  ASSERT_NO_FATAL_FAILURE(start(panel.string()));
  State s = until([](const State& st) { return st.numbers("frame").at(0) > 2; });
  ASSERT_EQ(s.numbers("zoom").at(0), 1);
  const fs::path recording = dir_ / "reload.scn";
  send("record " + recording.string());
  s = until([](const State& st) { return st.get("recording").rfind("1 ", 0) == 0; });
  send("pin 150 3000");
  // The start switch's lower half: GRD, and engine 1's starter runs.
  auto [x, y] = at(s, 70, 98);
  s = press_at(x, y, [](const State& st) { return st.has_event(66300, "enginestart"); });
  fs::copy_file(fs::path(GAUGESET_MODULE_DIR) / "enginestart.so", dir_ / "enginestart.tmp");
  fs::rename(dir_ / "enginestart.tmp", module);
  s = until([](const State& st) { return st.reloads("enginestart") == 1; });
  const double frame = s.numbers("frame").at(0);
  s = until([&](const State& st) { return st.numbers("frame").at(0) > frame + 3; });
  send("record stop");
  s = until([](const State& st) { return st.get("recording").rfind("0", 0) == 0; });
  ASSERT_TRUE(eventually([&] { return fs::exists(fs::path(recording).replace_extension(".final.png")); }));

  // The path within the sidebar, and whole in the tooltip over it.
  s = press(s, "tab-Gauges", [](const State& st) { int x, y; return st.widget("module-enginestart", x, y); });
  for (const auto& line : s.all("widget")) {
    std::istringstream in(line);
    std::string name;
    double wx, wy, ww, wh;
    if (in >> name >> wx >> wy >> ww >> wh && name == "module-enginestart") {
      EXPECT_LE(wx + ww, s.numbers("window").at(0)) << "the module path runs past the sidebar";
    }
  }
  int px = 0, py = 0;
  ASSERT_TRUE(s.widget("module-enginestart", px, py));
  xdo("mousemove --window " + window_ + " " + std::to_string(px) + " " + std::to_string(py));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  window_shot("module-path-hovered");

  // The replay, while the viewer runs on.
  std::ifstream in(recording);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "reload enginestart"), lines.end()) << "the reload is not recorded";
  for (size_t i = 1; i < lines.size(); ++i)
    EXPECT_FALSE(lines[i] == lines[i - 1] && lines[i].rfind("set ", 0) == 0) << "line " << i + 1 << " twice: " << lines[i];
  expect_same_replay(recording, dir_ / "replay");

  // The panel built again while recording (its file edited here; F5 and a
  // dead gauge's reload do the same): the recording ends before, whole, as a
  // scenario names one panel built once.
  const fs::path second = dir_ / "rebuilt.scn";
  send("record " + second.string());
  s = until([](const State& st) { return st.get("recording").rfind("1 ", 0) == 0; });
  std::ofstream(dir_ / "start.tmp") << "panel \"Start\"\nsize 600x260\ngauge " << module.string()
                                    << " at 0,0 size 392\nset 753=1\n";
  fs::rename(dir_ / "start.tmp", panel);
  s = until([](const State& st) { return st.says("error", "The recording stopped before the panel was built again"); });
  EXPECT_EQ(s.get("recording").substr(0, 1), "0");
  std::ifstream rebuilt(second);
  std::string last;
  for (std::string line; std::getline(rebuilt, line);) last = line;
  EXPECT_EQ(last, "snapshot final");
  quit();
}

// A module that crashes in its update routine: the viewer starts again with
// a banner naming the gauge and the call, that gauge dead (not run) with a
// reload button, and the token values and failures as they were.
TEST_F(Workbench, SurvivesAModuleCrashWithTheValuesKept) {
  fs::path live = dir_ / "live.so";
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x1.so", live);
  fs::path panel = dir_ / "crash.panel";
  std::ofstream(panel) << "panel \"Crash\"\nsize 420x240\ngauge hydpress at 10,10 size 200\n"
                       << "gauge " << live.string() << " at 260,40 size 120\n";
  // A watchdog long enough for a sanitizer build's report of the crash.
  ASSERT_NO_FATAL_FAILURE(start(panel.string(), {"--timeout", "60"}));
  send("set 150 5000");
  send("fail 1");
  send("pin 81 123");
  State s = until([](const State& st) { return st.token(150) == 5000 && st.has("pin"); });
  std::string first_child;
  ASSERT_TRUE(eventually([&] { return !(first_child = window_pid(window_)).empty(); }))
      << "the viewer's window names no process";

  // The rebuilt module now crashes in update: the viewer's child dies and
  // a new one takes over.
  // A recording under way when it dies is ended by the viewer after it.
  const fs::path recording = dir_ / "crash.scn";
  send("record " + recording.string());
  // Some frames in, for the frame count to go on from (it started again at 0).
  s = until([](const State& st) { return st.get("recording").rfind("1 ", 0) == 0 && st.numbers("frame").at(0) > 40; });
  const double frames_before = s.numbers("frame").at(0);
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "misbehaving_update.so", dir_ / "live.tmp");
  fs::rename(dir_ / "live.tmp", live);
  ASSERT_TRUE(eventually([&] { return log().find("starting again") != std::string::npos; })) << log();
  s = until([](const State& st) { return st.get("restarts") == "1" && st.numbers("frames-here").at(0) > 2; });
  EXPECT_GE(s.numbers("frame").at(0), frames_before) << "the frame count started again";
  ASSERT_NO_FATAL_FAILURE(find_window(first_child));
  EXPECT_EQ(s.get("recording").substr(0, 1), "0");
  EXPECT_TRUE(s.says("message", "Recorded " + recording.string() + " up to the failure")) << s.text;
  {
    std::ifstream in(recording);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\nset 150 = 5000\n"), std::string::npos) << text;
    const size_t end = text.rfind("# The recording ends here: ");
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_NE(text.find("update_routine", end), std::string::npos) << text.substr(end);
    EXPECT_NE(text.find(live.string(), end), std::string::npos) << "names the private copy: " << text.substr(end);
    // Its replay runs into the same failure.
    const std::string replay = output_of(std::string(GAUGEHOST_EXE) + " play " + recording.string() + " -o " +
                                         (dir_ / "replay").string() + " 2>&1; echo exit $?");
    EXPECT_NE(replay.find("update_routine"), std::string::npos) << replay;
    EXPECT_NE(replay.find("exit 3"), std::string::npos) << replay;
  }
  EXPECT_EQ(s.get("dead"), "live");
  EXPECT_NE(s.get("banner").find("live"), std::string::npos) << s.get("banner");
  EXPECT_NE(s.get("banner").find("update_routine"), std::string::npos) << s.get("banner");
  // A sanitizer build catches the signal and ends the process itself.
  EXPECT_TRUE(s.get("banner").find("crashed (SIGSEGV)") != std::string::npos ||
              s.get("banner").find("ended the process") != std::string::npos)
      << s.get("banner");
  EXPECT_EQ(s.token(150), 5000);
  EXPECT_EQ(s.token(81), 123);
  EXPECT_EQ(s.get("failure"), "1");
  std::array<int, 4> box{};
  EXPECT_FALSE(s.gauge("live", box)) << "the dead gauge still runs";
  EXPECT_TRUE(s.gauge("hydpress", box));
  int x, y;
  EXPECT_TRUE(s.widget("banner-reload", x, y));
  window_shot("1-after-the-crash");
  // The contact sheet holds the dead gauge too, in a dark red box lettered
  // that it is not run (it was left out without a word).
  const fs::path sheet_file = dir_ / "dead-sheet.png";
  send("contact-sheet " + sheet_file.string());
  raster::Image sheet;
  std::string sheet_error;
  ASSERT_TRUE(eventually([&] { return raster::read_png(sheet_file.string(), sheet, sheet_error); })) << sheet_error;
  EXPECT_GT(std::count(sheet.pixels.begin(), sheet.pixels.end(), 0xFF5A1414u), 1000)
      << "the sheet has no box for the dead gauge";

  // The benign build back in place and the banner's reload clicked: the gauge runs again.
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x1.so", dir_ / "live.tmp");
  fs::rename(dir_ / "live.tmp", live);
  s = press(s, "banner-reload", [](const State& st) { std::array<int, 4> b{}; return st.gauge("live", b) && !st.has("dead"); });
  EXPECT_EQ(s.token(150), 5000);
  window_shot("2-reloaded");
  quit();
}

// A gauge crashing while the viewer is paused: the viewer started again is
// paused still (it ran: no frame had kept the state since P was pressed) and
// shows the other gauges as they start (they stood blank until a step), at
// the zoom, pan and window size it had.
TEST_F(Workbench, StartedAgainPausedItShowsTheGauges) {
  const fs::path panel = dir_ / "crash.panel";
  std::ofstream(panel) << "panel \"Crash\"\nsize 420x240\ngauge hydpress at 10,10 size 200\n"
                       << "gauge " << (fs::path(GAUGESET_FIXTURE_DIR) / "misbehaving_mouse.so").string()
                       << " at 300,40 size 80\n";
  ASSERT_NO_FATAL_FAILURE(start(panel.string()));
  send("zoom 1.5");
  State s = until([](const State& st) { return st.get("zoom") == "1.5" && st.numbers("frame").at(0) > 2; });
  s = key_until("p", [](const State& st) { return st.get("paused") == "1"; });
  // The window made smaller and the view panned: the viewer started again
  // opens at that size with that view (it opened at its first size).
  xdo("windowsize " + window_ + " 900 500");
  s = until([](const State& st) { return st.numbers("window") == std::vector<double>{900, 500}; });
  send("pan 40 0");
  s = until([](const State& st) { return st.numbers("pan") == std::vector<double>{40, 0}; });
  std::array<int, 4> box{};
  ASSERT_TRUE(s.gauge("misbehaving_mouse", box));
  std::string first_child;
  ASSERT_TRUE(eventually([&] { return !(first_child = window_pid(window_)).empty(); }));
  // Its area 0, the gauge's top-left 20 x 20 at its design size, crashes when clicked.
  auto [x, y] = at(s, (box[0] + 10) / 1.5, (box[1] + 10) / 1.5);
  click(x, y);
  ASSERT_TRUE(eventually([&] { return log().find("starting again") != std::string::npos; })) << log();
  s = until([](const State& st) { return st.get("restarts") == "1" && st.has("dead"); });
  ASSERT_NO_FATAL_FAILURE(find_window(first_child));
  EXPECT_EQ(s.get("paused"), "1");
  EXPECT_EQ(s.get("zoom"), "1.5");
  EXPECT_EQ(s.numbers("window"), (std::vector<double>{900, 500}));
  EXPECT_EQ(s.numbers("pan"), (std::vector<double>{40, 0}));
  ASSERT_TRUE(s.gauge("hydpress", box));
  const raster::Image picture = shot("paused-again");
  int drawn = 0;
  for (int py = box[1]; py < std::min(box[1] + box[3], picture.height); ++py)
    for (int px = box[0]; px < std::min(box[0] + box[2], picture.width); ++px) drawn += picture.at(px, py) != 0xFF37414Du;
  EXPECT_GT(drawn, box[2] * box[3] / 2) << "the gauge is blank";
  window_shot("paused-again");
  send("resume");
  quit();
}

// Two gauges dead, one after the other: the banner names the latest and its
// Reload button reloads that one (it offered the first dead gauge by name,
// "Reload alpha" under "Gauge zulu died", and left zulu dead).
TEST_F(Workbench, TheBannerReloadsTheGaugeItNames) {
  const fs::path good = fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x1.so";
  const fs::path crashing = fs::path(GAUGESET_FIXTURE_DIR) / "misbehaving_update.so";
  fs::copy_file(good, dir_ / "alpha.so");
  fs::copy_file(good, dir_ / "zulu.so");
  const fs::path panel = dir_ / "two.panel";
  std::ofstream(panel) << "panel \"Two\"\nsize 420x240\ngauge " << (dir_ / "alpha.so").string()
                       << " at 10,40 size 120\ngauge " << (dir_ / "zulu.so").string() << " at 260,40 size 120\n";
  ASSERT_NO_FATAL_FAILURE(start(panel.string()));
  until([](const State& st) { return st.numbers("frame").at(0) > 2; });
  // Each rebuilt to crash in update, alpha first: the viewer starts again after each.
  std::string child;
  int restarts = 0;
  for (const char* name : {"alpha", "zulu"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(eventually([&] { return !(child = window_pid(window_)).empty(); }));
    fs::copy_file(crashing, dir_ / "live.tmp");
    fs::rename(dir_ / "live.tmp", dir_ / (std::string(name) + ".so"));
    ++restarts;
    until([&](const State& st) {
      return st.get("restarts") == std::to_string(restarts) && st.says("banner", std::string("Gauge ") + name + " died");
    });
    ASSERT_NO_FATAL_FAILURE(find_window(child));
  }
  fs::copy_file(good, dir_ / "live.tmp");
  fs::rename(dir_ / "live.tmp", dir_ / "zulu.so");
  State s = until([](const State& st) { return st.all("dead").size() == 2; });
  s = press(s, "banner-reload", [](const State& st) { std::array<int, 4> b{}; return st.gauge("zulu", b); });
  EXPECT_EQ(s.all("dead"), std::vector<std::string>{"alpha"}) << s.text;
  // Alpha dies again, mended and reloaded by the command, not the banner's
  // button: the banner naming it goes (it went on saying alpha is not run).
  ASSERT_TRUE(eventually([&] { return !(child = window_pid(window_)).empty(); }));
  send("reload alpha");
  ++restarts;
  until([&](const State& st) { return st.get("restarts") == std::to_string(restarts) && st.says("banner", "Gauge alpha died"); });
  ASSERT_NO_FATAL_FAILURE(find_window(child));
  fs::copy_file(good, dir_ / "live.tmp");
  fs::rename(dir_ / "live.tmp", dir_ / "alpha.so");
  send("reload alpha");
  s = until([](const State& st) { std::array<int, 4> b{}; return st.gauge("alpha", b); });
  EXPECT_FALSE(s.has("banner")) << s.text;
  EXPECT_TRUE(s.says("message", "Reloaded alpha: it runs again")) << s.text;
  quit();
}

// Commands written at once run in order, each after what the ones before it
// did: a window shot waits for its picture before the lines after it run.
TEST_F(Workbench, FollowsAScriptWrittenAtOnce) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  until([](const State& st) { return st.numbers("frame").at(0) > 2; });
  const fs::path one = dir_ / "one.png", two = dir_ / "two.png", recording = dir_ / "no-frame.scn";
  // A recording with no frame in it, too: its final picture is the one its replay draws.
  send("pause\nrecord " + recording.string() + "\nrecord stop\nwindow-shot " + one.string() + "\nzoom 2\nwindow-shot " +
       two.string() + "\nquit");
  ASSERT_TRUE(eventually([&] { return viewer_->ended(); })) << log();
  ASSERT_TRUE(WIFEXITED(viewer_->status));
  EXPECT_EQ(WEXITSTATUS(viewer_->status), 0) << log();
  raster::Image a, b;
  std::string error;
  ASSERT_TRUE(raster::read_png(one.string(), a, error)) << error;
  ASSERT_TRUE(raster::read_png(two.string(), b, error)) << error;
  EXPECT_FALSE(a.pixels == b.pixels) << "the zoom between the two shots did not come between them";
  const std::string replay = output_of(std::string(GAUGEHOST_EXE) + " play " + recording.string() + " -o " +
                                       (dir_ / "replay").string() + " 2>&1; echo exit $?");
  EXPECT_NE(replay.find("exit 0"), std::string::npos) << replay;
  raster::Image recorded, replayed;
  ASSERT_TRUE(raster::read_png(fs::path(recording).replace_extension(".final.png").string(), recorded, error)) << error;
  ASSERT_TRUE(raster::read_png((dir_ / "replay" / "final.png").string(), replayed, error)) << error;
  EXPECT_TRUE(recorded.pixels == replayed.pixels) << "the final picture differs from its replay's";
}

// A command whose arguments do not read is refused whole, with a message
// naming it, and nothing of it is done (a missing or mistyped number was read
// as 0: "zoom x" zoomed to 0.05x, "set 150" set 0, "step 1e9"-like counts
// stalled the viewer for hours); a file that cannot be written says so; a
// recording stopped at a zoom other than 1 writes no final picture a replay
// at 1x cannot match.
TEST_F(Workbench, RefusesBadCommandArgumentsAndSaysWhatCannotBeWritten) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  until([](const State& st) { return st.numbers("frame").at(0) > 2; });
  send("set 150 5000\npin 81 40\nrate 30");
  State before = until([](const State& st) { return st.token(150) == 5000 && st.has("pin"); });
  const fs::path folder = dir_ / "folder";
  fs::create_directories(folder);
  const std::vector<std::string> bad{
      "set 150",          "set 150 abc",   "set abc 7",     "set 150 5 6",  "set 55 0.5",
      "pin abc",          "pin 81 x",      "unpin",         "fail abc",     "repair",
      "fail 4294967296",  "night maybe",   "areas",         "zoom abc",     "zoom nan",
      "zoom 2 100",       "pan 1 inf",     "pan 5",         "rate abc",     "rate inf",
      "step 100000000",   "step -1",       "step 0",        "quit now",     "tab Nosuch",
      "reload nosuch",    "reload",        "open",          "dump " + folder.string(), "window-shot " + folder.string(),
      "record " + folder.string(),
      // Outside the range: refused, not clamped (zoom 0 zoomed to 0.05x, rate 0 ran at 1 a second).
      "zoom 0",           "zoom 4.5",      "rate 0",        "rate 241"};
  std::string script;
  for (const auto& line : bad) script += line + "\n";
  // CRLF line ends read as LF ones.
  send(script + "night on\r\nset 128 nan");
  State s = until([](const State& st) { return std::isnan(st.token(128)); });
  s = until([&](const State& st) { return st.all("error").size() >= bad.size(); });
  for (const auto& line : bad) {
    bool said = false;
    // A file's message names the file, the others the line.
    const std::string head = line.find(folder.string()) != std::string::npos ? folder.string() + ":" : line + ":";
    for (const auto& e : s.all("error")) said |= e.rfind(head, 0) == 0;
    EXPECT_TRUE(said) << "no message for \"" << line << "\"\n" << s.text;
  }
  // A window shot into a folder that is not there names the file asked
  // for, not the one it is written to first.
  const std::string nowhere = (dir_ / "no-such-folder" / "shot.png").string();
  send("window-shot " + nowhere);
  s = until([&](const State& st) { return st.says("error", nowhere + ": cannot open"); });
  EXPECT_FALSE(s.says("error", ".part")) << s.text;
  for (const char* range : {"zoom 0: zoom 0 is outside 0.05 to 4", "zoom 4.5: zoom 4.5 is outside 0.05 to 4",
                            "rate 0: rate 0 is outside 1 to 240", "rate 241: rate 241 is outside 1 to 240"})
    EXPECT_TRUE(s.says("error", range)) << "no message naming the range: " << range << "\n" << s.text;
  EXPECT_EQ(s.token(150), 5000);
  EXPECT_EQ(s.get("pin"), "81 40");
  EXPECT_EQ(s.numbers("zoom"), before.numbers("zoom"));
  EXPECT_EQ(s.numbers("pan"), before.numbers("pan"));
  EXPECT_EQ(s.get("rate"), "30");
  EXPECT_FALSE(s.has("failure")) << s.text;
  EXPECT_EQ(s.get("night"), "1");
  EXPECT_EQ(s.get("areas"), "0");
  EXPECT_LT(s.numbers("frame").at(0), before.numbers("frame").at(0) + 50000) << "a refused step ran";
  EXPECT_FALSE(fs::exists(dir_ / "folder.part") || fs::exists(dir_ / "folder.tmp")) << "a half-written file is left";

  // The rate typed into its slider (Ctrl+click): one outside 1 to 240 is
  // refused when the field is left, the rate as it was; one inside is taken.
  for (const auto& [typed, rate] : {std::pair<const char*, const char*>{"0", "30"}, {"200", "200"}}) {
    SCOPED_TRACE(typed);
    const size_t errors = s.all("error").size();
    int x = 0, y = 0;
    ASSERT_TRUE(s.widget("rate", x, y));
    again_until([&] { xdo("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y) +
                          " sleep 0.1 keydown ctrl click 1 keyup ctrl"); },
                field_has_keyboard, "a Ctrl+click on the rate");
    key("ctrl+a");
    type(typed);
    s = key_until("Return", [](const State& st) { return !field_has_keyboard(st); });
    const bool refused = std::string(rate) == "30";
    s = until([&](const State& st) { return st.get("rate") == rate && st.all("error").size() >= errors + refused; });
    EXPECT_EQ(s.all("error").size(), errors + refused) << s.text;
    if (refused) {
      EXPECT_TRUE(s.says("error", "rate 0 is outside 1 to 240 frames a second; the rate stays 30")) << s.text;
    }
  }

  // Recorded at 2x: the scenario is written, the final picture (the replay's is at 1x) is not.
  const fs::path recording = dir_ / "zoomed.scn";
  send("zoom 2\nrecord " + recording.string() + "\nstep 3\nrecord stop");
  s = until([](const State& st) { return st.says("error", "zoomed.final.png is not written"); });
  EXPECT_TRUE(fs::exists(recording));
  EXPECT_FALSE(fs::exists(fs::path(recording).replace_extension(".final.png")));
  quit();
}

// A gauge whose code crashes or hangs while the panel is first built or in its
// first frame, before the window runs: the viewer starts again without it
// (dead, the banner naming it by its file and the call) and with what the
// command line asked for, and quits normally.
TEST_F(Workbench, SurvivesAGaugeFailingBeforeTheWindowRuns) {
  struct Case {
    const char* fixture;
    const char* call;
    std::vector<std::string> options;
  };
  // The watchdog's limit: a second for the hang; for a crash, long enough for
  // a sanitizer build's report of it on a loaded machine.
  const Case cases[] = {
      {"install", "install_routine", {"--timeout", "60"}},
      {"update", "update_routine", {"--timeout", "60"}},  // in the frame run before the window opens
      {"hang", "update_routine", {"--timeout", "1"}},
  };
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x1.so", dir_ / "good.so");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string bad = std::string("bad_") + c.fixture;
    fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / ("misbehaving_" + std::string(c.fixture) + ".so"),
                  dir_ / (bad + ".so"));
    fs::path panel = dir_ / (bad + ".panel");
    std::ofstream(panel) << "panel \"Early\"\nsize 300x200\ngauge " << (dir_ / "good.so").string()
                         << " at 10,10 size 100\ngauge " << (dir_ / (bad + ".so")).string() << " at 150,40 size 100\n";
    std::vector<std::string> options{"--set", "1=25", "--fail", "16"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    ASSERT_NO_FATAL_FAILURE(start(panel.string(), options));
    State s = until([](const State& st) { return st.get("restarts") == "1" && st.numbers("frames-here").at(0) > 2; });
    EXPECT_EQ(s.get("dead"), bad);
    std::array<int, 4> box{};
    EXPECT_FALSE(s.gauge(bad, box)) << "the failing gauge runs";
    EXPECT_TRUE(s.gauge("good", box));
    const std::string banner = s.get("banner");
    EXPECT_NE(banner.find("Gauge " + bad + " died"), std::string::npos) << banner;
    EXPECT_NE(banner.find((dir_ / (bad + ".so")).string() + " "), std::string::npos) << "not named by its file: " << banner;
    EXPECT_NE(banner.find(c.call), std::string::npos) << banner;
    const std::string how = std::string(c.fixture) != "hang" ? "crashed (SIGSEGV)" : "did not return within 1 s";
    // A sanitizer build catches the signal and ends the process itself.
    EXPECT_TRUE(banner.find(how) != std::string::npos || banner.find("ended the process") != std::string::npos)
        << banner;
    EXPECT_EQ(s.token(1), 25) << "the --set value is lost";
    EXPECT_EQ(s.get("failure"), "16") << "the --fail key is lost";
    quit();
  }
}

// After a refused rebuild of one module and a refused edit of the panel file,
// another gauge crashes: the viewer starts again with the panel as it ran (the
// last good layout with its decorations, the refused gauge run from the copy
// it ran: all but the dead gauge drawn as before) and runs on: a good edit of
// the panel file is built again, and the dead gauge's reload, refused, leaves
// it dead and the rest running.
TEST_F(Workbench, StartsAgainWithThePanelAsItRanAfterRefusedFiles) {
  fs::path live = dir_ / "live.so", other = dir_ / "other.so";
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x1.so", live);
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x1.so", other);
  fs::path panel = dir_ / "refused.panel";
  auto write_panel = [&](const std::string& extra) {
    std::ofstream(dir_ / "refused.panel.tmp")
        << "panel \"Refused\"\nsize 420x240\nbackground 304050\ngauge " << live.string()
        << " at 10,40 size 120 bezel round\ngauge " << other.string() << " at 260,40 size 120\n"
        << "label \"100% LIVE\" at 10,10 size 120x16 colour FFD080\nplate at 250,30 size 140x140\n"
        << "plate at 150,170 size 60x60 round\nset 1 = 40\n" << extra;
    fs::rename(dir_ / "refused.panel.tmp", panel);
  };
  write_panel("");
  ASSERT_NO_FATAL_FAILURE(start(panel.string()));
  send("set 150 7000");
  State s = until([](const State& st) { return st.token(150) == 7000 && st.numbers("frame").at(0) > 2; });
  std::string first_child;
  ASSERT_TRUE(eventually([&] { return !(first_child = window_pid(window_)).empty(); }))
      << "the viewer's window names no process";

  std::ofstream(dir_ / "live.tmp") << "not a module";
  fs::rename(dir_ / "live.tmp", live);
  s = until([](const State& st) { return st.says("error", "The rebuilt live is refused"); });
  write_panel("gauge\n");
  s = until([](const State& st) { return st.says("error", "The edited panel file is refused"); });
  std::array<int, 4> box{}, other_box{};
  ASSERT_TRUE(s.gauge("live", box));
  ASSERT_TRUE(s.gauge("other", other_box));
  raster::Image before = shot("before-the-crash");

  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "misbehaving_update.so", dir_ / "other.tmp");
  fs::rename(dir_ / "other.tmp", other);
  s = until([](const State& st) { return st.get("restarts") == "1" && st.numbers("frames-here").at(0) > 2; });
  ASSERT_NO_FATAL_FAILURE(find_window(first_child));
  EXPECT_EQ(s.get("dead"), "other");
  EXPECT_NE(s.get("banner").find("update_routine"), std::string::npos) << s.get("banner");
  EXPECT_EQ(s.get("banner").find("cannot be built"), std::string::npos) << s.get("banner");
  EXPECT_EQ(s.get("panel"), panel.string());
  EXPECT_EQ(s.token(150), 7000);
  EXPECT_EQ(s.token(1), 40);
  std::array<int, 4> after_box{};
  ASSERT_TRUE(s.gauge("live", after_box)) << "the refused gauge is not run again";
  EXPECT_EQ(after_box, box);
  s = frames_after(s);
  raster::Image after = shot("after-the-crash");
  EXPECT_EQ(differing(before, after, other_box, false), 0) << "the panel does not draw as it did";
  EXPECT_GT(differing(before, after, other_box, true), 0) << "the dead gauge is drawn";
  window_shot("1-started-again");

  // The panel file mended: built again, the refused gauge still from its copy.
  write_panel("label \"MENDED\" at 10,200 size 200x20\n");
  s = until([](const State& st) { return st.says("message", "panel file changed"); });
  EXPECT_TRUE(s.gauge("live", box)) << s.text;
  EXPECT_EQ(s.get("dead"), "other");
  EXPECT_EQ(s.token(150), 7000);

  // The dead gauge reloaded from the Gauges tab while its file does not load:
  // it stays dead and the rest of the panel runs on.
  std::ofstream(dir_ / "other.tmp") << "not a module";
  fs::rename(dir_ / "other.tmp", other);
  s = press(s, "tab-Gauges", [](const State& st) { int x, y; return st.widget("reload-other", x, y); });
  s = press(s, "reload-other", [](const State& st) { return st.says("error", "The panel cannot be built"); });
  EXPECT_FALSE(s.says("error", "Nor the previous one")) << s.text;
  EXPECT_EQ(s.get("dead"), "other");
  EXPECT_TRUE(s.gauge("live", box)) << s.text;
  EXPECT_EQ(s.token(150), 7000);
  quit();
}

// A panel.cfg's windows: one shown at a time, Tab shows the next, the
// inspector follows the window shown while every window keeps running, and
// the windows share their tokens.
TEST_F(Workbench, TabShowsTheNextWindowOfAPanelCfg) {
  std::string error;
  // In a folder as aircraft folders are named: the recording's panel line
  // must read back as this path.
  const fs::path aircraft = dir_ / "Twin Jet #2 \xC3\x9C";
  fs::create_directories(aircraft);
  ASSERT_TRUE(raster::write_bmp24((aircraft / "main.bmp").string(), raster::Image(300, 200, 0xFF203040u), error));
  ASSERT_TRUE(raster::write_bmp24((aircraft / "quadrant.bmp").string(), raster::Image(150, 200, 0xFF302010u), error));
  // The second title in letters beyond Latin-1, which the viewer's font must draw.
  std::ofstream(aircraft / "panel.cfg") << "[Window Titles]\nWindow00=Main\n"
                                       "Window01=Quadrant \xE2\x80\x93 \xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x82\xAC\n\n"
                                       "[Window00]\nfile=main.bmp\nsize_mm=150,100\n"
                                       "gauge00=hydpress!hydpress, 0, 0, 60\n\n"
                                       "[Window01]\nfile=quadrant.bmp\n"
                                       "gauge00=throttlequad!throttlequad, 10, 10\n";
  ASSERT_NO_FATAL_FAILURE(start((aircraft / "panel.cfg").string()));
  State s = until([](const State& st) { return st.has("showing") && st.numbers("frame").at(0) > 2; });
  EXPECT_EQ(s.get("showing"), "1 2");
  EXPECT_EQ(s.all("title"), (std::vector<std::string>{
                                "1 lacks 0 Main", "2 lacks 0 Quadrant \xE2\x80\x93 \xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x82\xAC"}));
  // The session is recorded across both windows and replayed at the end.
  s = key_until("r", [](const State& st) { return st.get("recording").rfind("1 ", 0) == 0; });
  const fs::path recording = s.get("recording").substr(2);
  s = until([](const State& st) { return st.has("showing") && st.numbers("frame").at(0) > 0; });
  EXPECT_NE(output_of(xdo_ + "getwindowname " + window_).find("window 1 of 2"), std::string::npos);
  std::array<int, 4> box{};
  EXPECT_TRUE(s.gauge("hydpress", box));
  // Tab as the keyboard sends it, to the window under the pointer.
  xdo("mousemove --window " + window_ + " 100 300 sleep 0.1 key Tab");
  s = until([](const State& st) { return st.get("showing") == "2 2"; });
  EXPECT_TRUE(s.gauge("throttlequad", box));
  EXPECT_FALSE(s.gauge("hydpress", box));
  bool lever = false;
  for (const auto& t : s.all("inspected")) lever |= t == "128";
  EXPECT_TRUE(lever) << "the inspector does not list the lever of the window shown";
  // The left lever dragged up in the second window (the quadrant at 10,10,
  // 126 x 180: its levers' areas are its top 70 rows).
  auto [x0, y0] = at(s, 30, 60);
  auto [x1, y1] = at(s, 30, 12);
  xdo("mousemove --window " + window_ + " " + std::to_string(x0) + " " + std::to_string(y0) +
      " sleep 0.1 mousedown 1 sleep 0.1 mousemove --window " + window_ + " " + std::to_string(x1) + " " +
      std::to_string(y1) + " sleep 0.1 mouseup 1");
  s = until([](const State& st) { return st.token(128) > 8000 && st.has_event(65820, "throttlequad"); });
  const double lever_set = s.token(128);
  window_shot("1-second-window");
  // Back in the first window: the windows show one aircraft, so the lever's
  // token holds there too.
  xdo("mousemove --window " + window_ + " 100 300 sleep 0.1 key shift+Tab");
  s = until([](const State& st) { return st.get("showing") == "1 2"; });
  EXPECT_EQ(s.token(128), lever_set) << "the windows do not share their tokens";
  // The Windows menu lists them by title and shows the one chosen.
  auto menu_open = [](const State& st) { int x, y; return st.widget("window-2", x, y); };
  s = press(s, "menu-Windows", menu_open);
  // Open, its header is marked where it stands in the menu bar (it was
  // marked 0 high under it, and a click there, the menu shown, hit nothing).
  int header_x = 0, header_y = 0;
  ASSERT_TRUE(s.widget("menu-Windows", header_x, header_y));
  EXPECT_LT(header_y, 20) << s.text;
  window_shot("2-windows-menu");
  s = press(s, "window-2", [](const State& st) { return st.get("showing") == "2 2"; });
  s = press(s, "menu-Windows", menu_open);
  s = press(s, "window-1", [](const State& st) { return st.get("showing") == "1 2"; });
  // Esc with the menu open closes the menu, not the viewer (it ended the
  // session, the recording under way with it).
  s = press(s, "menu-Windows", menu_open);
  s = key_until("Escape", [&](const State& st) { return !menu_open(st); });
  ASSERT_FALSE(viewer_->ended()) << "Esc with a menu open ended the viewer\n" << log();
  s = key_until("r", [](const State& st) { return st.get("recording").rfind("0", 0) == 0; });
  ASSERT_TRUE(eventually([&] { return fs::exists(fs::path(recording).replace_extension(".final.png")); }));
  quit();

  // The replay runs both windows, drags the lever in the second and ends on
  // the first, with the picture the viewer showed.
  std::ifstream in(recording);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\nwindow 1\n"), std::string::npos) << text.substr(0, 2000);
  EXPECT_NE(text.find("\nwindow 0\n"), std::string::npos);
  EXPECT_EQ(expect_same_replay(recording, dir_ / "replay").width, 300);
}

// On a panel.cfg a screenshot and a contact sheet cover every window, not
// only the one shown: a screenshot is a picture a window (FILE-window00.png
// on, as a headless run names them, each what the headless run writes),
// the contact sheet holds the gauges of every window, each window's under
// its title.
TEST_F(Workbench, AScreenshotAndAContactSheetCoverEveryWindowOfAPanelCfg) {
  std::string error;
  const fs::path aircraft = dir_ / "aircraft";
  fs::create_directories(aircraft);
  ASSERT_TRUE(raster::write_bmp24((aircraft / "main.bmp").string(), raster::Image(300, 200, 0xFF203040u), error));
  ASSERT_TRUE(raster::write_bmp24((aircraft / "quadrant.bmp").string(), raster::Image(150, 200, 0xFF302010u), error));
  std::ofstream(aircraft / "panel.cfg") << "[Window Titles]\nWindow00=Main\nWindow01=Quadrant\n\n"
                                       "[Window00]\nfile=main.bmp\ngauge00=hydpress!hydpress, 0, 0, 60\n\n"
                                       "[Window01]\nfile=quadrant.bmp\ngauge00=throttlequad!throttlequad, 10, 10\n";
  const std::string headless = output_of(std::string(GAUGEHOST_EXE) + " panel " + (aircraft / "panel.cfg").string() +
                                         " --headless -o " + (dir_ / "headless").string() + " 2>&1; echo exit $?");
  ASSERT_NE(headless.find("exit 0"), std::string::npos) << headless;
  ASSERT_NO_FATAL_FAILURE(start((aircraft / "panel.cfg").string()));
  State s = until([](const State& st) { return st.get("showing") == "1 2" && st.numbers("frame").at(0) > 2; });
  send("pause");
  send("screenshot " + (dir_ / "shot.png").string());
  send("contact-sheet " + (dir_ / "sheet.png").string());
  s = until([](const State& st) { return st.says("message", "Contact sheet"); });
  EXPECT_TRUE(s.says("message", "Screenshot of 2 of 2 windows")) << s.text;
  EXPECT_TRUE(s.says("message", "all 2 windows")) << s.text;
  for (const char* window : {"window00", "window01"}) {
    SCOPED_TRACE(window);
    raster::Image shot, reference;
    ASSERT_TRUE(raster::read_png((dir_ / (std::string("shot-") + window + ".png")).string(), shot, error)) << error;
    ASSERT_TRUE(raster::read_png((dir_ / "headless" / (std::string(window) + ".png")).string(), reference, error))
        << error;
    EXPECT_EQ(shot.width, reference.width);
    EXPECT_EQ(shot.height, reference.height);
    EXPECT_TRUE(shot.pixels == reference.pixels) << "the window's screenshot is not its picture";
  }
  EXPECT_FALSE(fs::exists(dir_ / "shot.png"));
  // S twice: numbered on, not written over.
  key("s");
  s = until([](const State& st) { return st.says("message", "panel-screenshot-1-window01.png"); });
  key("s");
  s = until([](const State& st) { return st.says("message", "panel-screenshot-2-window01.png"); });
  for (const char* name : {"panel-screenshot-1-window00.png", "panel-screenshot-1-window01.png",
                           "panel-screenshot-2-window00.png", "panel-screenshot-2-window01.png"})
    EXPECT_TRUE(fs::exists(dir_ / "shots" / name)) << name;
  // The sheet holds the quadrant's gauge (126 x 180), which is in the window not shown.
  raster::Image sheet;
  ASSERT_TRUE(raster::read_png((dir_ / "sheet.png").string(), sheet, error)) << error;
  EXPECT_GE(sheet.height, 2 * 22 + 180) << "the sheet lacks the gauge of the window not shown";
  window_shot("shot-and-sheet");
  quit();
}

// Pins hold across the windows of a panel.cfg, which share their tokens (a
// switch of window dropped every pin): engine 1's speed, pinned in the
// engine start window while its starter turns it, holds while the throttle
// window is shown, is listed there to be let go, and let go the starter
// turns it on.
TEST_F(Workbench, PinsHoldAcrossTheWindowsOfAPanelCfg) {
  std::string error;
  const fs::path aircraft = dir_ / "aircraft";
  fs::create_directories(aircraft);
  ASSERT_TRUE(raster::write_bmp24((aircraft / "main.bmp").string(), raster::Image(420, 240, 0xFF203040u), error));
  ASSERT_TRUE(raster::write_bmp24((aircraft / "quadrant.bmp").string(), raster::Image(150, 200, 0xFF302010u), error));
  std::ofstream(aircraft / "panel.cfg") << "[Window Titles]\nWindow00=Start\nWindow01=Quadrant\n\n"
                                       "[Window00]\nfile=main.bmp\ngauge00=enginestart!enginestart, 0, 0, 400\n\n"
                                       "[Window01]\nfile=quadrant.bmp\ngauge00=throttlequad!throttlequad, 10, 10\n";
  ASSERT_NO_FATAL_FAILURE(start((aircraft / "panel.cfg").string()));
  // Powered, switch 1 clicked to GRD (the left half of the switch): the
  // starter turns engine 1 up every frame.
  send("set 753 28");
  State s = until([](const State& st) { return st.token(753) == 28 && st.numbers("frame").at(0) > 2; });
  auto [x, y] = at(s, 70, 105);
  s = press_at(x, y, [](const State& st) { return st.has_event(66300, "enginestart") && st.token(625) > 4; });
  send("pin 625 20");
  const auto pinned = [](const State& st) {
    for (const auto& line : st.all("pin"))
      if (line == "625 20") return true;
    return false;
  };
  s = until([&](const State& st) { return pinned(st) && st.token(625) == 20; });
  // "pinned" in the search box shows the pins (it found only those no gauge
  // shown reads, and here said that no token matches).
  send("search pinned");
  s = until([](const State& st) {
    int x, y;
    return st.get("search") == "pinned" && st.widget("token-625-field", x, y) && !st.widget("token-753-field", x, y);
  });
  int sx, sy;
  EXPECT_FALSE(s.widget("tokens-none", sx, sy));
  s = key_until("Tab", [](const State& st) { return st.get("showing") == "2 2"; });
  const double frame = s.numbers("frame").at(0);
  s = until([&](const State& st) { return st.numbers("frame").at(0) > frame + 10; });
  EXPECT_TRUE(pinned(s)) << "the pin was dropped\n" << s.text;
  EXPECT_EQ(s.token(625), 20) << "the pinned speed moved";
  EXPECT_TRUE(s.says("status", "Quadrant (2 of 2)")) << s.text;
  window_shot("pinned-elsewhere");
  // No gauge of this window reads it: listed apart, and let go there.
  s = until([](const State& st) { int x, y; return st.widget("tokens-pinned-elsewhere", x, y) && st.widget("token-625-pin", x, y); });
  s = press(s, "token-625-pin", [](const State& st) { return !st.has("pin"); });
  s = until([](const State& st) { return st.token(625) > 24; });
  quit();
}

// Paused, the status bar says so and what a step does, not the rate the
// frames ran at before (it went on showing "18.2 of 18 frames/s (paused)",
// and a step raised it); running again it shows the rate.
TEST_F(Workbench, TheStatusBarSaysWhenItIsPaused) {
  ASSERT_NO_FATAL_FAILURE(start(""));
  State s = until([](const State& st) { return st.numbers("frame").at(0) > 2; });
  EXPECT_TRUE(s.says("status", " of 18 frames/s")) << s.text;
  s = key_until("p", [](const State& st) { return st.get("paused") == "1"; });
  const std::string paused = "paused: Step (.) runs one frame, Run (P) goes on at 18 frames/s";
  const double at = s.numbers("frame").at(0);
  s = key_until("period", [&](const State& st) { return st.numbers("frame").at(0) == at + 1; });
  send("step 20");
  s = until([&](const State& st) { return st.numbers("frame").at(0) == at + 21; });
  EXPECT_TRUE(s.says("status", paused)) << s.text;
  EXPECT_FALSE(s.says("status", "frames/s (paused)")) << s.text;
  EXPECT_TRUE(s.says("status", "frame " + std::to_string(int(at) + 21))) << s.text;
  EXPECT_EQ(s.numbers("reached"), std::vector<double>{0}) << "steps taken for a rate";
  window_shot("paused");
  s = key_until("p", [](const State& st) { return st.get("paused") == "0"; });
  s = until([](const State& st) { return st.says("status", " of 18 frames/s"); });
  EXPECT_FALSE(s.says("status", "paused")) << s.text;
  // Frames stepped while it runs are no part of the rate reached (100 steps
  // read as over 100 frames a second).
  const double before_steps = s.numbers("frame").at(0);
  send("step 100");
  s = until([&](const State& st) { return st.numbers("frame").at(0) >= before_steps + 100; });
  EXPECT_LT(s.numbers("reached").at(0), 60) << s.text;
  quit();
}

// The sounds a session captured stay when module code fails and the viewer goes
// on in a new child: the engine start switch's click after the restart is the
// next file, not written over the first.
TEST_F(Workbench, SoundsCapturedBeforeAModuleCrashAreKept) {
  fs::path live = dir_ / "live.so";
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x1.so", live);
  fs::path panel = dir_ / "sound.panel";
  std::ofstream(panel) << "panel \"Sound\"\nsize 420x240\ngauge enginestart at 0,0 size 400\n"
                       << "gauge " << live.string() << " at 300,190 size 40\n";
  const fs::path sounds = dir_ / "sounds";
  ASSERT_NO_FATAL_FAILURE(start(panel.string(), {"--capture", sounds.string()}));
  const auto captured = [&] {
    std::error_code error;
    size_t count = 0;
    for (auto it = fs::directory_iterator(sounds, error); !error && it != fs::directory_iterator(); ++it) ++count;
    return count;
  };
  // Powered, the engine turning: switch 1 clicked to GRD returns the next
  // frame with its click (the left half of the switch, at 70,105 of the panel).
  send("set 753 28");
  send("pin 625 50");
  State s = until([](const State& st) { return st.token(753) == 28 && st.has("pin") && st.numbers("frame").at(0) > 2; });
  const auto click_switch = [&](const State& at_state) {
    send("clear-events");
    until([](const State& st) { return !st.has_event(66300, "enginestart"); });
    auto [x, y] = at(at_state, 70, 105);
    return press_at(x, y, [](const State& st) { return st.has_event(66300, "enginestart"); });
  };
  s = click_switch(s);
  ASSERT_TRUE(eventually([&] { return captured() == 1; })) << captured() << " sounds captured";
  const fs::path first = sounds / "sound-0001.wav";
  const auto first_written = fs::last_write_time(first);

  std::string first_child;
  ASSERT_TRUE(eventually([&] { return !(first_child = window_pid(window_)).empty(); }));
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "misbehaving_update.so", dir_ / "live.tmp");
  fs::rename(dir_ / "live.tmp", live);
  ASSERT_TRUE(eventually([&] { return log().find("starting again") != std::string::npos; })) << log();
  s = until([](const State& st) { return st.get("restarts") == "1" && st.numbers("frames-here").at(0) > 2; });
  ASSERT_NO_FATAL_FAILURE(find_window(first_child));
  EXPECT_EQ(s.token(753), 28);

  s = click_switch(s);
  ASSERT_TRUE(eventually([&] { return captured() == 2; })) << captured() << " sounds captured";
  EXPECT_TRUE(fs::is_regular_file(sounds / "sound-0002.wav"));
  EXPECT_EQ(fs::last_write_time(first), first_written) << "the first sound was written over";
  quit();
}
}  // namespace
