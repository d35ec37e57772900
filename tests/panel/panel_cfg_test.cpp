// The simulator's panel.cfg files: windows as panels over their BMP
// backgrounds, design units scaled to the window's pixels, gauge names checked
// against the modules, notes for what is not used, and every error naming the
// file and line.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "host/panel/panel.h"
#include "host/panel/panel_cfg.h"
#include "host/raster/bmp.h"

namespace {

namespace fs = std::filesystem;
using host::panel::Panel;
using host::panel::PanelError;

constexpr uint32_t kBackground = 0x405060;  // the 400 x 300 bitmap's colour

// A folder of the test's own with bg.bmp (400 x 300) and wide.bmp (640 x 200).
fs::path scratch() {
  fs::path dir = fs::path(GAUGESET_BINARY_DIR) / "panel_cfg_test" /
                 testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string error;
  EXPECT_TRUE(raster::write_bmp24((dir / "bg.bmp").string(), raster::Image(400, 300, 0xFF000000u | kBackground),
                                  error));
  EXPECT_TRUE(raster::write_bmp24((dir / "wide.bmp").string(), raster::Image(640, 200, 0xFF101010u), error));
  std::ofstream(dir / "text.bmp") << "not a bitmap\n";
  return dir;
}

struct Opened {
  host::panel::PanelConfig config;
  std::vector<std::unique_ptr<Panel>> panels;
};

// Parses, builds the windows and places their gauges, as gaugehost panel does.
Opened open(const fs::path& dir, const std::string& text) {
  fs::path file = dir / "panel.cfg";
  std::ofstream(file, std::ios::binary) << text;
  Opened o;
  o.config = host::panel::read_panel_cfg(file.string());
  host::panel::CfgOptions options{.gauges_dir = GAUGESET_MODULE_DIR};
  for (auto& w : host::panel::panel_windows(o.config, options)) {
    host::panel::PanelOptions po;
    if (!o.panels.empty()) po.shares_tokens_with = o.panels.front().get();
    o.panels.push_back(std::make_unique<Panel>(std::move(w.layout), po));
  }
  return o;
}

const char* kHead = "[Window Titles]\nWindow00=Main Panel\n\n[Window00]\nfile=bg.bmp\n";

TEST(PanelCfg, EveryErrorNamesTheFileAndLine) {
  fs::path dir = scratch();
  const std::string file = (dir / "panel.cfg").string();
  struct Row {
    const char* name;
    std::string text;
    std::string message;  // after "FILE"
  } rows[] = {
      {"a missing module", std::string(kHead) + "gauge00=nosuch!nosuch, 0, 0\n",
       ":6: no module named nosuch in " GAUGESET_MODULE_DIR " (looked for nosuch.so and nosuch.gau)"},
      {"a wrong gauge name", std::string(kHead) + "gauge00=altalert!altalert, 0, 0\n",
       ":6: module altalert holds the gauge \"KWLP_ALTALERT\", not \"altalert\" (write altalert!KWLP_ALTALERT)"},
      {"a bad number", std::string(kHead) + "gauge00=hydpress!hydpress, 85x, 64\n",
       ":6: gauge00: x '85x' is not a whole number from 0 to 100000"},
      {"a negative width", std::string(kHead) + "gauge00=hydpress!hydpress, 0, 0, -5\n",
       ":6: gauge00: width '-5' is not a whole number from 1 to 100000"},
      {"a section without gauges",
       std::string(kHead) + "gauge00=hydpress!hydpress, 0, 0\n\n[Window01]\nfile=bg.bmp\n",
       ":8: [Window01] places no gauges (gaugeNN=)"},
      {"a missing background bitmap", "[Window00]\nfile=none.bmp\ngauge00=hydpress!hydpress, 0, 0\n",
       ":2: file=none.bmp: no such bitmap (" + (dir / "none.bmp").string() + ")"},
      {"a background that is no BMP", "[Window00]\nfile=text.bmp\ngauge00=hydpress!hydpress, 0, 0\n",
       ":2: file=text.bmp: not a BMP file (no BM header)"},
      {"a window without its bitmap", "[Window00]\nsize_mm=100,100\ngauge00=hydpress!hydpress, 0, 0\n",
       ":1: [Window00] has no file= (the background bitmap, whose size is the window's)"},
      {"no window", "[Window Titles]\nWindow00=Main\n",
       ": no [WindowNN] section, so no window to show (a panel.cfg starts with [Window Titles] and a "
       "[Window00] section)"},
      {"a key before any section", "file=bg.bmp\n", ":1: 'file=' stands before any [section]"},
      {"a line that is no key", std::string(kHead) + "gauge00\n", ":6: expected [SECTION] or KEY=VALUE, not 'gauge00'"},
      {"a section not closed", "[Window00\n", ":1: a section header ends with ']': '[Window00'"},
      {"a section twice", std::string(kHead) + "gauge00=hydpress!hydpress, 0, 0\n[window00]\n",
       ":7: [window00] given twice (first at line 4)"},
      {"a key twice", std::string(kHead) + "FILE=bg.bmp\n", ":6: FILE= given twice in this section (first at line 5)"},
      {"a window number twice",
       std::string(kHead) + "gauge00=hydpress!hydpress, 0, 0\n[Window0]\nfile=bg.bmp\ngauge00=fuelqty!fuelqty, 0, 0\n",
       ":7: [Window0] is window 0, as [Window00] at line 4 is"},
      {"a gauge number twice",
       std::string(kHead) + "gauge01=hydpress!hydpress, 0, 0\ngauge1=fuelqty!fuelqty, 0, 0\n",
       ":7: gauge1= is gauge 1, as gauge01= at line 6 is"},
      {"a window titled twice",
       "[Window Titles]\nWindow00=Main\nWindow0=Other\n[Window00]\nfile=bg.bmp\ngauge00=hydpress!hydpress, 0, 0\n",
       ":3: Window0= names window 0 again (first at line 2)"},
      {"no module name", std::string(kHead) + "gauge00=hydpress, 0, 0\n",
       ":6: 'hydpress': expected MODULE!GAUGE, as in gauge00=MODULE!GAUGE, X, Y[, W[, H]]"},
      {"a module given as a path", std::string(kHead) + "gauge00=../hydpress!hydpress, 0, 0\n",
       ":6: '../hydpress' is not a module name (letters, digits, _ - and ., no folder)"},
      {"no position", std::string(kHead) + "gauge00=hydpress!hydpress, 10\n",
       ":6: expected gauge00=MODULE!GAUGE, X, Y[, W[, H]]"},
      {"a bad size_mm", std::string(kHead) + "size_mm=100,0\n",
       ":6: size_mm=100,0: expected W,H (or W), whole numbers from 1 to 100000"},
      {"a bad position", std::string(kHead) + "position=9\n",
       ":6: position=9: expected 0 to 8 (where the window stands on the screen)"},
      {"a bad visible", std::string(kHead) + "visible=yes\n", ":6: visible=yes: expected 0 or 1"},
      {"a bad token value", std::string(kHead) + "gauge00=hydpress!hydpress, 0, 0\n[gaugehost]\ntoken150=lots\n",
       ":8: token150=lots: value \"lots\" is not a number (decimal, 0x hex, nan, inf or -inf)"},
      {"a token value with a leading zero",
       std::string(kHead) + "gauge00=hydpress!hydpress, 0, 0\n[gaugehost]\ntoken150=0100\n",
       ":8: token150=0100: value \"0100\" has a leading zero (write decimal numbers without one, hex with 0x)"},
      {"a flag word that is no 32-bit word",
       std::string(kHead) + "gauge00=hydpress!hydpress, 0, 0\n[gaugehost]\ntoken55=1.5\n",
       ":8: token55=1.5: value \"1.5\" for flag word 55 is not a 32-bit word (a whole number 0 to 0xFFFFFFFF, "
       "or -2147483648 to -1)"},
      {"a token set twice",
       std::string(kHead) + "gauge00=hydpress!hydpress, 0, 0\n[gaugehost]\ntoken150=1\ntoken0150=2\n",
       ":9: token0150= sets token 150 again (first at line 8)"},
      {"a module in two windows",
       std::string(kHead) + "gauge00=hydpress!hydpress, 0, 0\n[Window01]\nfile=bg.bmp\ngauge00=hydpress!hydpress, 0, 0\n",
       ":9: module hydpress is placed already at line 6; its records exist once, so a module can be placed once"},
      {"a module in two windows, in another case",
       std::string(kHead) + "gauge00=hydpress!hydpress, 0, 0\n[Window01]\nfile=bg.bmp\ngauge00=HYDPRESS!hydpress, 0, 0\n",
       ":9: module HYDPRESS is placed already at line 6; its records exist once, so a module can be placed once"},
      {"a bitmap in no case", "[Window00]\nfile=Panel\\BG.bmp\ngauge00=hydpress!hydpress, 0, 0\n",
       ":2: file=Panel\\BG.bmp: no such bitmap (" + (dir / "Panel/BG.bmp").string() + ")"},
      {"a gauge past the window", std::string(kHead) + "gauge00=hydpress!hydpress, 300, 200\n",
       ":6: gauge hydpress at 300,200 shown 250x251 reaches past the panel (400x300)"},
      {"a gauge past the window in design units",
       "[Window00]\nfile=bg.bmp\nsize_mm=200,150\ngauge00=hydpress!hydpress, 150, 10, 60\n",
       ":4: gauge hydpress at 300,20 (150,10 in design units) shown 120x120 reaches past the panel (400x300)"},
      {"a control character", std::string(kHead) + "ident=a\x01\n", ":6: unexpected control character 0x01"},
      {"UTF-16 text", std::string("\xFF\xFE[\0W\0", 6), ":1: the file is UTF-16 text; save it as ANSI or UTF-8"},
      {"UTF-16 text without its mark", std::string("[\0W\0", 4),
       ":1: the file is UTF-16 text; save it as ANSI or UTF-8"},
      {"UTF-32 text", std::string("\xFF\xFE\0\0[\0\0\0", 8), ":1: the file is UTF-32 text; save it as ANSI or UTF-8"},
      {"UTF-32 text, big-endian", std::string("\0\0\xFE\xFF\0\0\0[", 8),
       ":1: the file is UTF-32 text; save it as ANSI or UTF-8"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    try {
      open(dir, r.text);
      ADD_FAILURE() << "no error";
    } catch (const PanelError& e) {
      EXPECT_EQ(e.what(), file + r.message);
    }
  }
}

// DOS-era editors end a file with a Ctrl-Z: taken as the very last byte only.
TEST(PanelCfg, ACtrlZIsTakenAsTheVeryLastByteOnly) {
  fs::path dir = scratch();
  const std::string file = (dir / "panel.cfg").string();
  const std::string gauge = std::string(kHead) + "gauge00=hydpress!hydpress, 0, 0";
  const std::string misplaced =
      "unexpected control character: a Ctrl-Z (0x1A), the old end-of-file mark, stands only at the very end of "
      "the file";
  struct Row {
    const char* name;
    std::string text;
    std::string message;  // after "FILE", or empty when the file is taken
  } rows[] = {
      {"after CR LF", gauge + "\r\n\x1A", ""},
      {"after LF", gauge + "\n\x1A", ""},
      {"after a lone CR", gauge + "\r\x1A", ""},
      {"right after the last line", gauge + "\x1A", ""},
      {"in a file with a UTF-8 byte order mark", "\xEF\xBB\xBF" + gauge + "\r\n\x1A", ""},
      {"in a file saved as ANSI",
       "[Window Titles]\r\nWindow00=Caf\xE9\r\n[Window00]\r\nfile=bg.bmp\r\ngauge00=hydpress!hydpress, 0, 0\r\n\x1A",
       ""},
      {"followed by a line end", gauge + "\r\n\x1A\r\n", ":7: " + misplaced},
      {"twice", gauge + "\r\n\x1A\x1A", ":7: " + misplaced},
      {"inside a line", std::string(kHead) + "ident=a\x1A\ngauge00=hydpress!hydpress, 0, 0\n", ":6: " + misplaced},
      {"before more lines", std::string(kHead) + "\x1A\ngauge00=hydpress!hydpress, 0, 0\n", ":6: " + misplaced},
      {"a Ctrl-Y at the end", gauge + "\r\n\x19", ":7: unexpected control character 0x19"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    try {
      Opened o = open(dir, r.text);
      EXPECT_EQ(r.message, "") << "taken";
      ASSERT_EQ(o.panels.size(), 1u);
      EXPECT_EQ(o.panels[0]->gauges().size(), 1u);
    } catch (const PanelError& e) {
      EXPECT_EQ(e.what(), file + r.message);
    }
  }
}

TEST(PanelCfg, DesignUnitsScaleToTheWindowsPixels) {
  fs::path dir = scratch();
  struct Row {
    const char* name;
    const char* size_mm;  // the line, or "" for none
    const char* gauge;
    int x, y, width, height;
  } rows[] = {
      {"no size_mm: pixels", "", "yoketoggle!yoketogglee, 10, 20", 10, 20, 19, 19},
      {"half: positions and sizes double", "size_mm=200,150\n", "altalert!KWLP_ALTALERT, 50, 10, 40", 100, 20, 80, 55},
      {"no width: the design width, scaled", "size_mm=200,150\n", "yoketoggle!yoketogglee, 10, 20", 20, 40, 38, 38},
      {"width and height", "size_mm=200,150\n", "throttlequad!throttlequad, 100, 0, 50, 100", 200, 0, 100, 200},
      {"one side given: the other follows", "size_mm=200\n", "altalert!KWLP_ALTALERT, 50, 10, 40", 100, 20, 80, 55},
      // Stretched: 1 pixel per unit across, 2 down; the height follows the
      // root's aspect in design units (51 x 35), then scales.
      {"stretched", "size_mm=400,150\n", "altalert!KWLP_ALTALERT, 10, 10, 51", 10, 20, 51, 70},
      {"rounded to the nearest pixel", "size_mm=300,225\n", "hydpress!hydpress, 10, 10, 100", 13, 13, 133, 134},
      // Flush with the window's right and bottom edges in design units: rounded
      // half up, position and size would take it a pixel past them.
      {"flush with the edges, the height following", "size_mm=800,600\n", "yoketoggle!yoketogglee, 781, 581", 390,
       290, 10, 10},
      {"flush with the edges, width and height given", "size_mm=800,600\n", "hydpress!hydpress, 599, 399, 201, 201",
       299, 199, 101, 101},
      {"flush with the edges, stretched", "size_mm=800,300\n", "yoketoggle!yoketogglee, 781, 281", 390, 281, 10,
       19},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Opened o = open(dir, std::string("[Window00]\nfile=bg.bmp\n") + r.size_mm + "gauge00=" + r.gauge + "\n");
    ASSERT_EQ(o.panels.size(), 1u);
    ASSERT_EQ(o.panels[0]->gauges().size(), 1u);
    const host::panel::PlacedGauge& g = o.panels[0]->gauges()[0];
    EXPECT_EQ(g.x, r.x);
    EXPECT_EQ(g.y, r.y);
    EXPECT_EQ(g.width, r.width);
    EXPECT_EQ(g.height, r.height);
  }
}

TEST(PanelCfg, EachWindowIsAPanelOverItsBitmap) {
  fs::path dir = scratch();
  Opened o = open(dir,
                  "// two windows, as a panel builder writes them\n"
                  "[Window Titles]\n"
                  "Window00=Main Panel\n"
                  "WINDOW01 = Throttle   ; a title\n"
                  "\n"
                  "[WINDOW00]\n"
                  "FILE=bg.bmp\n"
                  "size_mm=400,300\n"
                  "position=7\n"
                  "visible=1\n"
                  "ident=MAIN_PANEL\n"
                  "gauge00=hydpress!hydpress, 10, 20, 125   // the hydraulic gauge\n"
                  "gauge01=fuelqty!fuelqty, 200, 20\n"
                  "\n"
                  "[Window01]\n"
                  "file=wide.bmp\n"
                  "visible=0\n"
                  "ident=10050\n"
                  "gauge00=throttlequad!throttlequad, 500, 10, 63\n"
                  "\n"
                  "[gaugehost]\n"
                  "token150=8192\n"
                  "token128=16383\n");
  ASSERT_EQ(o.panels.size(), 2u);
  const auto& windows = o.config.windows;
  EXPECT_EQ(windows[0].title, "Main Panel");
  EXPECT_EQ(windows[0].position, 7);
  EXPECT_EQ(windows[0].ident, "MAIN_PANEL");
  EXPECT_TRUE(windows[0].visible);
  EXPECT_EQ(windows[1].title, "Throttle");
  EXPECT_EQ(windows[1].number, 1);
  EXPECT_FALSE(windows[1].visible);
  EXPECT_TRUE(o.config.notes.empty()) << o.config.notes[0];

  Panel& main = *o.panels[0];
  Panel& throttle = *o.panels[1];
  EXPECT_EQ(main.layout().name, "Main Panel");
  EXPECT_EQ(main.layout().width, 400);
  EXPECT_EQ(main.layout().height, 300);
  EXPECT_EQ(throttle.layout().width, 640);
  ASSERT_EQ(main.gauges().size(), 2u);
  EXPECT_EQ(main.gauges()[0].name, "hydpress");
  EXPECT_EQ(main.gauges()[1].width, 149);  // the design width
  EXPECT_EQ(throttle.gauges()[0].name, "throttlequad");
  EXPECT_EQ(throttle.gauges()[0].height, 90);

  // Every window starts with the [gaugehost] values.
  main.frame();
  throttle.frame();
  EXPECT_EQ(main.gauges()[0].gauge->element_values()[1].value, 2.0);  // 8192: mid-scale
  EXPECT_EQ(throttle.host().variables().get(128), 16383.0);
  // The bitmap lies under the gauges: its colour where no gauge is.
  const raster::Image& picture = main.compose();
  ASSERT_EQ(picture.width, 400);
  EXPECT_EQ(picture.at(5, 290), 0xFF000000u | kBackground);
  EXPECT_NE(picture.at(72, 82), 0xFF000000u | kBackground);  // the hydraulic dial
}

// The windows of one file show one aircraft: a token set, a failure or a key
// event in one window is seen by the gauges of the others, and the sim model
// runs once a frame however many windows run theirs.
TEST(PanelCfg, WindowsShareOneAircraft) {
  fs::path dir = scratch();
  Opened o = open(dir,
                  "[Window00]\nfile=bg.bmp\ngauge00=hydpress!hydpress, 0, 0\n\n"
                  "[Window01]\nfile=wide.bmp\ngauge00=enginestart!enginestart, 0, 0\n");
  ASSERT_EQ(o.panels.size(), 2u);
  Panel& main = *o.panels[0];
  Panel& start = *o.panels[1];

  start.host().variables().set(150, 16384);
  main.frame();
  EXPECT_EQ(main.gauges()[0].gauge->element_values()[1].value, 4.0) << "a token set in one window";
  main.host().failures().insert(11);
  EXPECT_EQ(start.host().failures().count(11), 1u) << "a failure set in one window";

  // Power (token 753) on in the first window, switch 1 turned from OFF to GRD
  // in the engine start window: its starter events reach the sim model, which
  // spins engine 1 up once a frame.
  main.host().variables().set(753, 1);
  const host::panel::PlacedGauge& panel = start.gauges()[0];
  start.press(panel.x + 70 * panel.width / 392, panel.y + 98 * panel.height / 168);
  start.release(panel.x + 70 * panel.width / 392, panel.y + 98 * panel.height / 168);
  const double before = main.host().variables().get(625);
  for (int i = 0; i < 5; ++i) {
    start.frame();
    main.frame();
  }
  const auto& events = start.host().key_events();
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const host::KeyEvent& e) { return e.id == 66300; }))
      << "no starter event";
  EXPECT_EQ(main.host().variables().get(625), before + 5 * host::SimModel::kSpinUpPerFrame)
      << "the sim model stepped once a frame for both windows";

  // A window that fails to build leaves nothing behind in the first one's
  // list (the sanitizer build would catch the first window writing to it).
  host::panel::PanelOptions bad;
  bad.module_dir = GAUGESET_MODULE_DIR;
  bad.shares_tokens_with = &main;
  EXPECT_THROW(Panel(host::panel::parse_layout("panel T\nsize 50x50\ngauge hydpress at 0,0\n", "bad.panel"), bad),
               PanelError);

  // The first window going first leaves the other running on the tokens, with no sim model.
  o.panels[0].reset();
  start.frame();
  EXPECT_EQ(start.host().variables().get(150), 16384.0);
}

// Also with the lines ending in CR LF or in a lone CR: the same notes, on the
// same lines.
TEST(PanelCfg, WhatIsNotUsedIsNotedOnceEach) {
  fs::path dir = scratch();
  for (const char* line_end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(line_end[0] == '\n' ? "LF" : line_end[1] ? "CR LF" : "CR");
    std::string text = "[Window Titles]\n"
                       "Window00=Main Panel\n"
                       "Window05=Overhead\n"
                       "\n"
                       "[Window00]\n"
                       "file=bg.bmp\n"
                       "window_size=0.5,0.5\n"
                       "gauge00=yoketoggle!yoketogglee, 0, 0\n"
                       "\n"
                       "[Views]\n"
                       "VIEW_FORWARD_DIR=0,0,0\n"
                       "VIEW_FORWARD_WINDOWS=MAIN_PANEL\n"
                       "\n"
                       "[gaugehost]\n"
                       "speed=2\n";
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += std::strlen(line_end))
      text.replace(at, 1, line_end);
    Opened o = open(dir, text);
    const std::string file = (dir / "panel.cfg").string();
    std::vector<std::string> expected = {
        file + ":7: key window_size in [Window00] is not used by gaugehost; ignored",
        file + ":10: section [Views] is not used by gaugehost; ignored",
        file + ":15: key speed in [gaugehost] is not a tokenNN; ignored",
        file + ":3: Window05 is named \"Overhead\" but there is no [Window05] section; ignored",
    };
    EXPECT_EQ(o.config.notes, expected);
    EXPECT_EQ(o.panels.size(), 1u);
  }
}

// Windows finds files without regard to case, so a panel.cfg made there names
// them in any case: the bitmap's folders and file, and the module files, are
// found so (each part as written when it is there), and a gauge is named as
// its module file is.
TEST(PanelCfg, FilesAreFoundWithoutRegardToCase) {
  fs::path dir = scratch();
  fs::create_directories(dir / "Panel" / "art");
  fs::copy_file(dir / "bg.bmp", dir / "Panel" / "art" / "Main.BMP");
  Opened o = open(dir, "[Window00]\nfile=PANEL\\art\\main.bmp\n"
                       "gauge00=HydPress!hydpress, 0, 0\ngauge01=YOKETOGGLE!yoketogglee, 300, 0\n");
  ASSERT_EQ(o.panels.size(), 1u);
  const host::panel::Layout& layout = o.panels[0]->layout();
  EXPECT_EQ(layout.background_image, "Panel/art/Main.BMP");
  EXPECT_EQ(layout.gauges[0].module, std::string(GAUGESET_MODULE_DIR) + "/hydpress.so");
  ASSERT_EQ(o.panels[0]->gauges().size(), 2u);
  EXPECT_EQ(o.panels[0]->gauges()[0].name, "hydpress");
  EXPECT_EQ(o.panels[0]->gauges()[1].name, "yoketoggle");
  EXPECT_EQ(o.panels[0]->compose().at(395, 295), 0xFF000000u | kBackground);  // the bitmap was read
}

// A panel.cfg saved as "ANSI" by a Windows program (not UTF-8) is read as
// Windows-1252, as the simulator on a Western system reads it: its titles
// and bitmap names in UTF-8, with one note naming the first line that is not
// UTF-8. A bitmap whose name on disk is the file's own bytes is found too, and
// a UTF-8 file is read as it is, without a note.
TEST(PanelCfg, AFileSavedAsAnsiIsReadAsWindows1252) {
  const std::string cafe = "caf\xC3\xA9";  // UTF-8 "café"
  const std::string note = ": not UTF-8 text (byte 0xE9 on this line); read as Windows-1252 (\"ANSI\" on "
                           "Western Windows systems, as the simulator reads it there)";
  struct Row {
    const char* name;
    std::string text;
    std::string bitmap_on_disk;  // the name bg.bmp is copied under; "" for none
    std::string title;           // the window's; or, with no bitmap on disk, the error after FILE
    std::string background;      // the layout's background_image
    std::string note;            // after FILE, or "" for none
  } rows[] = {
      {"ANSI, the bitmap under its UTF-8 name",
       "[Window Titles]\nWindow00=M\xE9t\xE9o \x80 \x93panel\x94\n[Window00]\nfile=caf\xE9.bmp ; le fond\n"
       "gauge00=hydpress!hydpress, 0, 0\n",
       cafe + ".bmp", "M\xC3\xA9t\xC3\xA9o \xE2\x82\xAC \xE2\x80\x9Cpanel\xE2\x80\x9D", cafe + ".bmp", ":2" + note},
      {"ANSI, the bitmap under the file's bytes",
       "[Window00]\n// r\xE9glages\nfile=aircraft\\caf\xE9.bmp\ngauge00=hydpress!hydpress, 0, 0\n",
       "aircraft/caf\xE9.bmp", "Window00", "aircraft/caf\xE9.bmp", ":2" + note},
      {"ANSI, no such bitmap: named in UTF-8", "[Window00]\r\nfile=caf\xE9.bmp\r\ngauge00=hydpress!hydpress, 0, 0\r\n",
       "", ":2: file=" + cafe + ".bmp: no such bitmap (DIR/" + cafe + ".bmp)", "", ":2" + note},
      {"UTF-8, read as it is",
       "[Window Titles]\nWindow00=M\xC3\xA9t\xC3\xA9o\n[Window00]\nfile=" + cafe + ".bmp\ngauge00=hydpress!hydpress, 0, 0\n",
       cafe + ".bmp", "M\xC3\xA9t\xC3\xA9o", cafe + ".bmp", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::path dir = scratch();
    const std::string file = (dir / "panel.cfg").string();
    if (!r.bitmap_on_disk.empty()) {
      fs::create_directories((dir / r.bitmap_on_disk).parent_path());
      fs::copy_file(dir / "bg.bmp", dir / r.bitmap_on_disk);
    }
    std::ofstream(dir / "panel.cfg", std::ios::binary) << r.text;
    host::panel::PanelConfig config = host::panel::read_panel_cfg(file);
    std::vector<std::string> notes;
    if (!r.note.empty()) notes.push_back(file + r.note);
    EXPECT_EQ(config.notes, notes);
    host::panel::CfgOptions options{.gauges_dir = GAUGESET_MODULE_DIR};
    if (r.bitmap_on_disk.empty()) {
      std::string message = r.title;
      message.replace(message.find("DIR"), 3, dir.string());
      try {
        host::panel::panel_windows(config, options);
        ADD_FAILURE() << "no error";
      } catch (const PanelError& e) {
        EXPECT_EQ(e.what(), file + message);
      }
      continue;
    }
    std::vector<host::panel::PanelWindow> windows = host::panel::panel_windows(config, options);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].layout.name, r.title);
    EXPECT_EQ(windows[0].layout.background_image, r.background);
    Panel panel(std::move(windows[0].layout));
    EXPECT_EQ(panel.compose().at(395, 295), 0xFF000000u | kBackground);  // the bitmap was read
  }
  // A gauge name is the module's own, which a module built on Windows holds in
  // the ANSI code page as the file does: it is compared as the file's bytes.
  host::panel::PanelConfig config =
      host::panel::parse_panel_cfg("[Window00]\nfile=bg.bmp\ngauge00=jauge!Pr\xE9ssion, 0, 0\n", "panel.cfg");
  EXPECT_EQ(config.windows[0].gauges[0].gauge, "Pr\xE9ssion");
}

TEST(PanelCfg, IsTheFileNamedCfg) {
  EXPECT_TRUE(host::panel::is_panel_cfg("aircraft/panel/panel.cfg"));
  EXPECT_TRUE(host::panel::is_panel_cfg("PANEL.CFG"));
  EXPECT_FALSE(host::panel::is_panel_cfg("panels/default.panel"));
  EXPECT_FALSE(host::panel::is_panel_cfg("cfg"));
}

// The viewer's list of panel files beside the one shown: a panel.cfg named
// the way Windows tools write it is found, other .cfg files and folders are not.
TEST(PanelCfg, PanelFilesInAFolderWhateverTheCaseOfTheName) {
  const fs::path dir = fs::path(GAUGESET_BINARY_DIR "/scratch") / "panel_files_in";
  fs::remove_all(dir);
  fs::create_directories(dir / "sub.panel");
  for (const char* name : {"Panel.CFG", "b.panel", "a.panel", "aircraft.cfg", "panel.cfg.bak", "notes.txt"})
    std::ofstream(dir / name) << "x";
  const std::vector<std::string> want = {(dir / "Panel.CFG").string(), (dir / "a.panel").string(),
                                         (dir / "b.panel").string()};
  EXPECT_EQ(host::panel::panel_files_in(dir.string()), want);
  EXPECT_TRUE(host::panel::panel_files_in((dir / "none").string()).empty());
}

}  // namespace
