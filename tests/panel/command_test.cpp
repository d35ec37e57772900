// gaugehost panel on the command line: the headless run writes the panel's
// pictures, bad input exits with 2 and one message, no display suggests --headless.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/panel/decor.h"
#include "host/panel/layout.h"
#include "tests/support/command_run.h"

namespace {

namespace fs = std::filesystem;

using Result = CommandRun;

// Deletes whatever an earlier run left under this name before making the folder, so a picture
// found there later was written by the current run. Each test passes a name of its own; two tests
// sharing one would remove each other's files.
fs::path scratch(const std::string& name) {
  fs::path dir = fs::path(GAUGESET_BINARY_DIR) / "panel_command_test" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Runs gaugehost with the arguments, output kept beside `dir`.
Result gaugehost(const fs::path& dir, const std::string& arguments, const std::string& environment = "") {
  // The environment text stands in front of the program's path, so it can hold a whole env command
  // with its options as well as plain assignments. Left empty it adds just a space.
  return run_command(dir, environment + " " + GAUGEHOST_EXE + " " + arguments);
}

TEST(PanelCommand, HeadlessWritesThePanelAndEveryGauge) {
  fs::path dir = scratch("headless");
  fs::path pictures = dir / "pictures";
  Result run = gaugehost(dir, "panel --headless -o " + pictures.string() + " --frames 3");
  // Stops the test here on failure, since everything below reads files this run writes. The first
  // error line is shown only if there is one: indexing an empty err would be undefined.
  ASSERT_EQ(run.code, 0) << (run.err.empty() ? "" : run.err[0]);
  const char* names[] = {"panel", "rmivordme", "rmivor", "rmiadf", "hydpress", "altalert",
                         "fuelqty", "surfaceind", "enginestart", "throttlequad", "yoketoggle"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    fs::path file = pictures / (std::string(name) + ".png");
    // Looks for the path as a whole line of the output, not as part of one.
    EXPECT_NE(std::find(run.out.begin(), run.out.end(), file.string()), run.out.end()) << "path printed";
    raster::Image image;
    std::string error;
    EXPECT_TRUE(raster::read_png(file.string(), image, error)) << error;
    if (std::string(name) == "panel") {
      // No panel file is named on the command line, so the size is that of the default panel. A
      // new size in default.panel has to be repeated here.
      EXPECT_EQ(image.width, 1220);
      EXPECT_EQ(image.height, 640);
    }
  }
  // Each gauge's picture is at its placement's width, shows something, and
  // lies in the panel picture at its place: gauges are drawn last, so every
  // opaque pixel of a gauge is that pixel of the panel.
  raster::Image panel;
  std::string error;
  ASSERT_TRUE(raster::read_png((pictures / "panel.png").string(), panel, error)) << error;
  // Takes the places from the panel file itself, so moving a gauge there needs no change in this
  // test.
  const host::panel::Layout layout = host::panel::read_layout(GAUGESET_SOURCE_DIR "/panels/default.panel");
  // Keeps the loop below from passing on an empty layout. The ten match the list of names above
  // without "panel", so a new gauge goes into both.
  ASSERT_EQ(layout.gauges.size(), 10u);
  for (const auto& placement : layout.gauges) {
    SCOPED_TRACE(placement.name);
    raster::Image image;
    ASSERT_TRUE(raster::read_png((pictures / (placement.name + ".png")).string(), image, error)) << error;
    // Only the width is compared: a placement may give a width alone, and its height is then 0.
    EXPECT_EQ(image.width, placement.width);
    int opaque = 0, differing = 0, beyond = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        // The top byte is the alpha. A pixel that is not fully opaque mixes with what lies under
        // it, so its colour in the panel may rightly differ.
        if (image.at(x, y) >> 24 != 255) continue;
        ++opaque;
        // Moves from the gauge's picture to the panel's: for a gauge placed at 10,20 the pixel 3,4
        // is the panel's 13,24.
        const int px = placement.x + x, py = placement.y + y;
        if (px >= panel.width || py >= panel.height)
          ++beyond;
        else if (panel.at(px, py) != image.at(x, y))
          ++differing;
      }
    // More than a hundredth of the pixels must be opaque: a picture of 63x100 has 6300, so at
    // least 64.
    EXPECT_GT(opaque, image.width * image.height / 100) << "the gauge shows (next to) nothing";
    EXPECT_EQ(differing, 0) << "opaque gauge pixels the panel does not show at the gauge's place";
    EXPECT_EQ(beyond, 0) << "gauge pixels beyond the panel";
  }
}

TEST(PanelCommand, BadInputExitsWithTwoAndOneMessage) {
  fs::path dir = scratch("bad");
  fs::path bad_panel = dir / "bad.panel";
  std::ofstream(bad_panel) << "panel Bad\nsize 300x200\ngauge hydpress at 0,0 bezel oval\n";
  fs::path missing_module = dir / "missing.panel";
  std::ofstream(missing_module) << "panel Missing\nsize 300x200\n\ngauge nosuch at 0,0\n";
  fs::path bad_help = dir / "help.txt";
  std::ofstream(bad_help) << "0xA41B fine\nwhat\n";
  const struct {
    const char* name;
    std::string arguments;
    std::string message;  // the start of the one line after "gaugehost: "
  } cases[] = {
      {"malformed panel", "panel " + bad_panel.string() + " --headless -o " + dir.string(), bad_panel.string() + ":3: "},
      {"module not found", "panel " + missing_module.string() + " --headless -o " + dir.string(),
       missing_module.string() + ":4: no module named nosuch"},
      {"missing panel file", "panel /no/such.panel --headless -o " + dir.string(), "/no/such.panel: cannot be read"},
      {"headless without a folder", "panel --headless", "--headless needs -o DIR"},
      {"bad --set", "panel --headless -o " + dir.string() + " --set 150", "--set 150: expected TOKEN=VALUE"},
      {"--set token with a leading zero", "panel --headless -o " + dir.string() + " --set 0150=1",
       "--set 0150=1: token \"0150\" has a leading zero"},
      {"--set word that is no number", "panel --headless -o " + dir.string() + " --set 150=abc",
       "--set 150=abc: value \"abc\" is not a number (decimal, 0x hex, nan, inf or -inf)"},
      {"--frames with a leading zero", "panel --headless -o " + dir.string() + " --frames 010",
       "--frames \"010\" has a leading zero"},
      {"--frames out of range", "panel --headless -o " + dir.string() + " --frames 0",
       "--frames 0 is out of range (1 to 100000)"},
      {"--fail with a leading zero", "panel --headless -o " + dir.string() + " --fail 011",
       "--fail \"011\" has a leading zero"},
      {"bad help texts", "panel --headless -o " + dir.string() + " --help-texts " + bad_help.string(),
       bad_help.string() + ":2: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result run = gaugehost(dir, c.arguments);
    EXPECT_EQ(run.code, 2);
    ASSERT_EQ(run.err.size(), 1u) << "one message";
    // rfind from position 0 finds the text only at the very start, so the message may go on after
    // the expected part.
    EXPECT_EQ(run.err[0].rfind("gaugehost: " + c.message, 0), 0u) << run.err[0];
  }
}

TEST(PanelCommand, WithoutADisplayTheViewerSuggestsHeadless) {
  fs::path dir = scratch("display");
  // SDL's D-Bus library keeps an allocation when video fails to start; in
  // sanitizer builds that leak is not ours to report.
  const struct {
    const char* name;
    const char* environment;
  } cases[] = {
      {"no DISPLAY", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER"},
      {"a display nobody serves",
       "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4242 ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without --headless the command opens the viewer. SDL_VIDEODRIVER is unset in both cases
    // because a driver chosen in the caller's environment, such as dummy, could start video
    // without a display.
    Result run = gaugehost(dir, "panel", c.environment);
    EXPECT_EQ(run.code, 2);
    ASSERT_EQ(run.err.size(), 1u);
    EXPECT_NE(run.err[0].find("no display"), std::string::npos) << run.err[0];
    EXPECT_NE(run.err[0].find("--headless"), std::string::npos) << run.err[0];
  }
}

}  // namespace
