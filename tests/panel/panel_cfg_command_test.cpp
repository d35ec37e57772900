// gaugehost panel on a panel.cfg: one picture per window, notes on stderr, bad
// input with exit 2 and one message; and the kit's example panel.cfg, made from
// the default panel, shows exactly the default panel.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/raster/bmp.h"
#include "tests/support/command_run.h"

namespace {

namespace fs = std::filesystem;

using Result = CommandRun;

// A file that cannot be opened gives an empty string, not an error, so two missing files compare
// equal unless one side is known to hold data.
std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Works only inside a running test, because the folder is named after the current one. Emptying it
// first keeps pictures left by an earlier run from satisfying a check.
fs::path scratch() {
  fs::path dir = fs::path(GAUGESET_BINARY_DIR) / "panel_cfg_command_test" /
                 testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

Result run(const fs::path& dir, const std::string& command_line) { return run_command(dir, command_line); }

TEST(PanelCfgCommand, HeadlessWritesEveryWindowAndNotesWhatItIgnores) {
  fs::path dir = scratch();
  std::string error;
  ASSERT_TRUE(raster::write_bmp24((dir / "main.bmp").string(), raster::Image(300, 200, 0xFF203040u), error));
  ASSERT_TRUE(raster::write_bmp24((dir / "quadrant.bmp").string(), raster::Image(150, 200, 0xFF302010u), error));
  std::ofstream(dir / "panel.cfg") << "[Window Titles]\nWindow00=Main\nWindow01=Quadrant\n\n"
                                      "[Window00]\nfile=main.bmp\nsize_mm=150,100\n"
                                      "gauge00=hydpress!hydpress, 0, 0, 60\n"
                                      "gauge01=altalert!KWLP_ALTALERT, 40, 10\n\n"
                                      "[Window01]\nfile=quadrant.bmp\nwindow_size=0.2,0.3\n"
                                      "gauge00=throttlequad!throttlequad, 10, 10\n"
                                      "gauge01=rmiadf!rmiadf, 80, 120, 60\n";
  fs::path pictures = dir / "pictures";
  // Failure key 11 is listed by a gauge of the second window only: no warning
  // that no gauge lists it.
  Result r = run(dir, GAUGEHOST_EXE " panel " + (dir / "panel.cfg").string() + " --headless --fail 11 -o " +
                          pictures.string());
  ASSERT_EQ(r.code, 0) << (r.err.empty() ? "" : r.err[0]);
  ASSERT_EQ(r.err.size(), 1u) << r.err.back();
  EXPECT_EQ(r.err[0], "gaugehost: note: " + (dir / "panel.cfg").string() +
                          ":13: key window_size in [Window01] is not used by gaugehost; ignored");
  // A window's picture has its bitmap's size and is named by window number; a gauge's picture has
  // the size shown after scaling and is named by module.
  struct Picture {
    const char* file;
    int width, height;
  } expected[] = {{"window00.png", 300, 200}, {"hydpress.png", 120, 120}, {"altalert.png", 200, 137},
                  {"window01.png", 150, 200}, {"throttlequad.png", 126, 180}, {"rmiadf.png", 60, 60}};
  for (const Picture& p : expected) {
    SCOPED_TRACE(p.file);
    EXPECT_NE(std::find(r.out.begin(), r.out.end(), (pictures / p.file).string()), r.out.end());
    raster::Image image;
    ASSERT_TRUE(raster::read_png((pictures / p.file).string(), image, error)) << error;
    EXPECT_EQ(image.width, p.width);
    EXPECT_EQ(image.height, p.height);
  }
  // Named by a relative path through a folder, the file finds its bitmaps beside it just the same.
  const std::string folder = dir.filename().string();
  // The shell starts one folder above the bitmaps, so looking up main.bmp from the working
  // directory would fail. The output folder is relative too and ends up as dir/relative.
  Result relative = run(dir, "cd '" + dir.parent_path().string() + "' && " GAUGEHOST_EXE " panel " + folder +
                                 "/panel.cfg --headless --fail 11 -o " + folder + "/relative");
  ASSERT_EQ(relative.code, 0) << (relative.err.empty() ? "" : relative.err.back());
  // The right-hand picture was decoded in the loop above, so it is not empty and a missing
  // relative picture fails here.
  EXPECT_EQ(bytes_of(dir / "relative" / "window00.png"), bytes_of(pictures / "window00.png"));
}

TEST(PanelCfgCommand, BadInputExitsWithTwoAndOneMessage) {
  fs::path dir = scratch();
  std::string error;
  // The bitmap is there so that the first two rows fail on their gauge line, not on the
  // background.
  ASSERT_TRUE(raster::write_bmp24((dir / "bg.bmp").string(), raster::Image(300, 300, 0xFF203040u), error));
  std::ofstream(dir / "panel.cfg") << "[Window00]\nfile=bg.bmp\ngauge00=hydpress!hydpress, 0, 0\n";
  std::ofstream(dir / "wrong.cfg") << "[Window00]\nfile=bg.bmp\ngauge00=yoketoggle!yoketoggle, 0, 0\n";
  // The same panel.cfg would find hydpress in the usual folder; pointing --gauges at an empty one
  // makes the lookup fail.
  fs::create_directories(dir / "empty");
  const struct {
    const char* name;
    // These are strings, not pointers, because the rows are built from temporaries that are gone
    // once the array is initialised.
    std::string arguments;
    std::string message;
  } rows[] = {
      {"no such module in --gauges", (dir / "panel.cfg").string() + " --gauges " + (dir / "empty").string(),
       (dir / "panel.cfg").string() + ":3: no module named hydpress in " + (dir / "empty").string()},
      {"a wrong gauge name", (dir / "wrong.cfg").string(),
       (dir / "wrong.cfg").string() + ":3: module yoketoggle holds the gauge \"yoketogglee\", not \"yoketoggle\""},
      {"no such file", (dir / "none.cfg").string(), (dir / "none.cfg").string() + ": cannot be read"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Result r = run(dir, GAUGEHOST_EXE " panel " + row.arguments + " --headless -o " + (dir / "out").string());
    EXPECT_EQ(r.code, 2);
    // Stops the test before err[0] is read from an empty list; the rows after a failing one are
    // then not run.
    ASSERT_EQ(r.err.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the message may go on, for example with the file names that were looked for.
    EXPECT_EQ(r.err[0].rfind("gaugehost: " + row.message, 0), 0u) << r.err[0];
  }
}

TEST(PanelCfgCommand, TheKitsPanelCfgShowsTheDefaultPanel) {
  fs::path dir = scratch();
  Result kit = run(dir, GAUGESET_KIT " " GAUGESET_SOURCE_DIR "/panels/default.panel " + (dir / "kit").string());
  ASSERT_EQ(kit.code, 0) << (kit.err.empty() ? "" : kit.err[0]);
  // Both runs draw the same number of frames, so the gauges are compared at the same point of
  // their run.
  Result cfg = run(dir, GAUGEHOST_EXE " panel " + (dir / "kit" / "panel.cfg").string() + " --headless --frames 3 -o " +
                            (dir / "cfg").string());
  ASSERT_EQ(cfg.code, 0) << (cfg.err.empty() ? "" : cfg.err[0]);
  // The streamed err[0] is evaluated only when the check fails, and then the list has an entry.
  EXPECT_TRUE(cfg.err.empty()) << cfg.err[0];  // nothing in it goes unused
  Result def = run(dir, GAUGEHOST_EXE " panel --headless --frames 3 -o " + (dir / "default").string());
  ASSERT_EQ(def.code, 0) << (def.err.empty() ? "" : def.err[0]);
  std::string panel = bytes_of(dir / "default" / "panel.png");
  // Without this, two missing panel pictures would both read as empty and pass as equal.
  ASSERT_FALSE(panel.empty());
  // Comparing inside EXPECT_TRUE keeps the raw PNG bytes out of the failure message, which
  // EXPECT_EQ would print.
  EXPECT_TRUE(bytes_of(dir / "cfg" / "window00.png") == panel) << "the panel pictures differ";
  for (const char* gauge : {"rmivordme", "rmivor", "rmiadf", "hydpress", "altalert", "fuelqty", "surfaceind",
                            "enginestart", "throttlequad", "yoketoggle"}) {
    SCOPED_TRACE(gauge);
    std::string png = std::string(gauge) + ".png";
    EXPECT_TRUE(bytes_of(dir / "cfg" / png) == bytes_of(dir / "default" / png));
  }
}

}  // namespace
