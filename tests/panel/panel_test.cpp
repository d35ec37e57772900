// Panels of real modules: placement sizes, composition, pointer routing in
// gauge-local pixels, hover help, load errors and the default panel.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "host/gauge.h"
#include "host/module.h"
#include "host/panel/panel.h"

namespace {

namespace fs = std::filesystem;
using host::panel::Panel;
using host::panel::PanelError;

std::unique_ptr<Panel> make_panel(const std::string& body, const std::string& head = "panel T\nsize 600x400\n") {
  host::panel::PanelOptions options;
  options.module_dir = GAUGESET_MODULE_DIR;
  return std::make_unique<Panel>(host::panel::parse_layout(head + body, "t.panel"), options);
}

std::string module(const std::string& name) { return std::string(GAUGESET_MODULE_DIR "/") + name + ".so"; }

fs::path scratch_dir() {
  fs::path dir = fs::path(GAUGESET_BINARY_DIR) / "panel_test_files";
  fs::create_directories(dir);
  return dir;
}

TEST(Panel, PlacementSizes) {
  const struct {
    const char* name;
    const char* line;
    int width, height;
  } cases[] = {
      // No size: the design width from the module's header, the height following the root's aspect.
      {"hydpress, design width", "gauge hydpress at 0,0", 250, 251},
      {"rmivor, design width 160 of a 300 root", "gauge rmivor at 0,0", 160, 160},
      {"altalert, design width 100 of a 51 x 35 root", "gauge altalert at 0,0", 100, 69},
      {"throttlequad, design width", "gauge throttlequad at 0,0", 126, 180},
      // Width only: the height follows the aspect.
      {"hydpress at 125", "gauge hydpress at 0,0 size 125", 125, 126},
      {"throttlequad at half", "gauge throttlequad at 0,0 size 63", 63, 90},
      {"rmivordme at 200", "gauge rmivordme at 0,0 size 200", 200, 245},
      // Width and height: as given.
      {"throttlequad at 200x100", "gauge throttlequad at 10,20 size 200x100", 200, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto panel = make_panel(std::string(c.line) + "\n");
    ASSERT_EQ(panel->gauges().size(), 1u);
    const host::panel::PlacedGauge& g = panel->gauges()[0];
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    EXPECT_EQ(g.gauge->shown_width(), c.width);
    EXPECT_EQ(g.gauge->shown_height(), c.height);
    panel->frame();
    EXPECT_EQ(g.gauge->picture().width, c.width);
    EXPECT_EQ(g.gauge->picture().height, c.height);
  }
}

TEST(Panel, ComposesGaugesOverTheBackground) {
  auto panel = make_panel("background 123456\ngauge altalert at 20,30 size 51\nset 74=9600\nset 109=10000\n");
  panel->frame();
  const raster::Image& picture = panel->compose();
  ASSERT_EQ(picture.width, 600);
  ASSERT_EQ(picture.height, 400);
  EXPECT_EQ(picture.at(5, 5), 0xFF123456u);
  const raster::Image& lamp = panel->gauges()[0].gauge->picture();
  ASSERT_EQ(lamp.width, 51);
  // The lit lamp has no pure black, so every pixel of it covers the panel.
  for (auto [x, y] : {std::pair{0, 0}, {25, 17}, {50, 34}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(lamp.at(x, y) >> 24, 255u);
    EXPECT_EQ(picture.at(20 + x, 30 + y), lamp.at(x, y));
  }
  EXPECT_EQ(picture.at(19, 30), 0xFF123456u);
  EXPECT_EQ(picture.at(71, 30), 0xFF123456u);

  panel->set_night(true);
  uint32_t night = panel->compose().at(5, 5);
  float k = panel->host().night_brightness;
  EXPECT_NEAR(double((night >> 16) & 0xFF), 0x12 * k, 1.0);
  EXPECT_NEAR(double((night >> 8) & 0xFF), 0x34 * k, 1.0);
  EXPECT_NEAR(double(night & 0xFF), 0x56 * k, 1.0);
}

TEST(Panel, BackgroundImageIsStretchedOverThePanelColour) {
  fs::path dir = scratch_dir();
  raster::Image picture(2, 1);
  picture.at(0, 0) = 0xFFFF0000u;  // red on the left half
  picture.at(1, 0) = 0x00000000u;  // clear on the right: the panel colour shows
  std::string error;
  ASSERT_TRUE(raster::write_png((dir / "back.png").string(), picture, error)) << error;
  host::panel::PanelOptions options;
  options.module_dir = GAUGESET_MODULE_DIR;
  Panel panel(host::panel::parse_layout("panel T\nsize 100x50\nbackground 203040\nbackground-image back.png\n",
                                        (dir / "t.panel").string()),
              options);
  const raster::Image& p = panel.compose();
  EXPECT_EQ(p.at(5, 25), 0xFFFF0000u);
  EXPECT_EQ(p.at(95, 25), 0xFF203040u);

  // The picture as first read serves the panel built again at another scale
  // and after a module swap, though its file has gone meanwhile.
  fs::remove(dir / "back.png");
  panel.set_scale(2);
  const raster::Image& twice = panel.compose();
  ASSERT_EQ(twice.width, 200);
  EXPECT_EQ(twice.at(10, 50), 0xFFFF0000u);
  EXPECT_EQ(twice.at(190, 50), 0xFF203040u);
}

// Yoke (2x) at 10,10; throttle at design size at 100,20; hydraulic at 300,20.
const char* kPointerPanel =
    "gauge yoketoggle at 10,10 size 38\n"
    "gauge throttlequad at 100,20\n"
    "gauge hydpress at 300,20 size 125\n";

struct Action {
  char kind;  // p press, m move, r release
  int x, y;   // panel pixels
};

TEST(Panel, RoutesPointerToTheGaugeInLocalPixels) {
  using E = host::KeyEvent;
  const struct {
    const char* name;
    std::vector<Action> actions;
    std::vector<E> events;
  } cases[] = {
      {"yoke pressed at its far corner (37,37 of 38x38)", {{'p', 47, 47}, {'r', 47, 47}}, {{65908, 0}}},
      {"yoke pressed just outside", {{'p', 48, 48}, {'r', 48, 48}}, {}},
      {"between gauges", {{'p', 60, 60}, {'r', 60, 60}}, {}},
      {"throttle column 62 is the left lever", {{'p', 162, 50}}, {{65820, 8191}}},
      {"throttle column 63 is the right lever", {{'p', 163, 50}}, {{65821, 8191}}},
      {"throttle row 0", {{'p', 110, 20}}, {{65820, 16383}}},
      {"throttle row 70 is below the levers' areas", {{'p', 110, 90}}, {}},
      {"the drag stays with the throttle over another gauge and above it",
       {{'p', 110, 50}, {'m', 350, 100}, {'m', 110, 5}, {'r', 350, 100}, {'m', 110, 50}},
       {{65820, 8191}, {65820, 0}, {65820, 16383}}},
      {"moves without a press trigger nothing", {{'m', 110, 50}, {'m', 110, 30}}, {}},
      {"the hydraulic gauge takes no click", {{'p', 360, 80}, {'r', 360, 80}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto panel = make_panel(kPointerPanel);
    panel->host().clear_key_events();
    for (const Action& a : c.actions) {
      if (a.kind == 'p') panel->press(a.x, a.y);
      if (a.kind == 'm') panel->move(a.x, a.y);
      if (a.kind == 'r') panel->release(a.x, a.y);
    }
    const auto& got = panel->host().key_events();
    ASSERT_EQ(got.size(), c.events.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].id, c.events[i].id) << "event " << i;
      EXPECT_EQ(got[i].value, c.events[i].value) << "event " << i;
    }
  }
}

TEST(Panel, LocalPixelsFollowTheShownSize) {
  const struct {
    const char* size;
    int y;  // panel row, the gauge's top at 20
    uint32_t value;
  } cases[] = {{"63", 20 + 15, 8191}, {"63", 20 + 30, 0}, {"252", 20 + 60, 8191}, {"252", 20 + 120, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("size ") + c.size + " row " + std::to_string(c.y));
    auto panel = make_panel(std::string("gauge throttlequad at 100,20 size ") + c.size + "\n",
                            "panel T\nsize 600x600\n");
    panel->host().clear_key_events();
    panel->press(105, c.y);
    ASSERT_EQ(panel->host().key_events().size(), 1u);
    EXPECT_EQ(panel->host().key_events()[0].id, 65820u);
    EXPECT_EQ(panel->host().key_events()[0].value, c.value);
  }
}

TEST(Panel, SimModelMovesTheLeverADragSets) {
  auto panel = make_panel(kPointerPanel);
  panel->press(110, 50);      // 8191
  panel->move(110, 20 + 45);  // 4095
  panel->release(110, 65);
  panel->frame();
  EXPECT_EQ(panel->host().variables().get(128), 4095.0);
  EXPECT_EQ(panel->host().variables().get(163), 0.0);
}

TEST(Panel, HoverGivesCursorAndHelpText) {
  const struct {
    const char* name;
    int x, y;
    int gauge, local_x, local_y;
    int32_t cursor;
    uint32_t help;
    const char* text;
  } cases[] = {
      {"yoke button", 47, 47, 0, 37, 37, 5, 0x98CC, "Show or hide the yoke"},
      {"throttle lever area", 110, 50, 1, 10, 30, 5, 0xA428, nullptr},
      {"throttle below the levers", 110, 180, 1, 10, 160, -1, 0xA428, nullptr},
      {"hydraulic gauge", 360, 80, 2, 60, 60, -1, 0xA41B, "Hydraulic pressure"},
      {"bare panel", 60, 60, -1, 0, 0, -1, 0, ""},
  };
  auto panel = make_panel(kPointerPanel);
  panel->help_texts().load_file(GAUGESET_SOURCE_DIR "/panels/help_texts.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    panel->move(c.x, c.y);
    host::panel::PanelHover h = panel->hover();
    EXPECT_EQ(h.gauge, c.gauge);
    if (c.gauge >= 0) {
      EXPECT_EQ(h.local_x, c.local_x);
      EXPECT_EQ(h.local_y, c.local_y);
    }
    EXPECT_EQ(h.cursor, c.cursor);
    EXPECT_EQ(h.help_id, c.help);
    if (c.text) {
      EXPECT_EQ(h.help_text, c.text);
    }
    if (c.help) {
      EXPECT_FALSE(h.help_text.empty());
    }
  }
  // During a drag the throttle keeps the pointer, even over the hydraulic gauge.
  panel->press(110, 50);
  panel->move(360, 80);
  EXPECT_EQ(panel->hover().gauge, 1);
  panel->release(360, 80);
  EXPECT_EQ(panel->hover().gauge, 2);
}

TEST(Panel, LoadErrorsNameFileAndLine) {
  fs::path dir = scratch_dir();
  fs::path bad = dir / "not_a_module.so";
  std::ofstream(bad) << "not a module\n";
  fs::path alias = dir / "alias.so";
  fs::remove(alias);
  fs::create_symlink(module("hydpress"), alias);
  const struct {
    const char* name;
    std::string body;
    int line;
    std::string message;
  } cases[] = {
      {"no such module", "gauge nosuch at 0,0\n", 3, "no module named nosuch"},
      {"not a module file", "gauge " + bad.string() + " at 0,0\n", 3, bad.string() + ": "},
      {"one module under two names", "gauge hydpress at 0,0\ngauge " + alias.string() + " at 300,0\n", 4,
       "is placed already at line 3"},
      {"design width past the panel", "gauge hydpress at 400,0\n", 3, "shown 250x251 reaches past the panel (600x400)"},
      {"aspect height past the panel", "gauge throttlequad at 0,300 size 126\n", 3, "reaches past the panel"},
      {"width only past the panel, named at its shown size", "gauge throttlequad at 500,0 size 126\n", 3,
       "gauge throttlequad at 500,0 shown 126x180 reaches past the panel (600x400)"},
      {"background image missing", "\nbackground-image " + (dir / "none.png").string() + "\n", 4,
       (dir / "none.png").string() + ": "},
      {"background image not a PNG", "background-image " + bad.string() + "\n", 3, bad.string() + ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      make_panel(c.body);
      ADD_FAILURE() << "loaded";
    } catch (const PanelError& e) {
      std::string message = e.what();
      EXPECT_EQ(message.rfind("t.panel:" + std::to_string(c.line) + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
  }
}

TEST(Panel, DefaultPanelShowsEveryGauge) {
  host::panel::PanelOptions options;
  options.module_dir = GAUGESET_MODULE_DIR;
  Panel panel(host::panel::read_layout(GAUGESET_SOURCE_DIR "/panels/default.panel"), options);
  const char* names[] = {"hydpress", "rmivor", "rmivordme", "rmiadf", "altalert",
                         "fuelqty", "surfaceind", "yoketoggle", "enginestart", "throttlequad"};
  for (const char* name : names) EXPECT_NE(panel.find(name), nullptr) << name;
  ASSERT_EQ(panel.gauges().size(), std::size(names));
  // No two gauges share a pixel, so the pointer always reaches the one it is over.
  const auto& gauges = panel.gauges();
  for (size_t i = 0; i < gauges.size(); ++i)
    for (size_t j = i + 1; j < gauges.size(); ++j) {
      const auto &a = gauges[i], &b = gauges[j];
      bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
      EXPECT_TRUE(apart) << a.name << " overlaps " << b.name;
    }
  panel.frame();
  for (const auto& g : gauges) {
    SCOPED_TRACE(g.name);
    const raster::Image& p = g.gauge->picture();
    size_t shown = 0;
    for (uint32_t px : p.pixels) shown += (px >> 24) > 0;
    EXPECT_GT(shown, p.pixels.size() / 100) << "the gauge shows something";
  }
  // The alert lamp starts lit: bright red pixels.
  const raster::Image& lamp = panel.find("altalert")->gauge->picture();
  size_t red = 0;
  for (uint32_t px : lamp.pixels) red += ((px >> 16) & 0xFF) > 200 && ((px >> 8) & 0xFF) < 60;
  EXPECT_GT(red, 20u);
}

}  // namespace

// ---- a panel shown at a scale, gauges swapped, events by gauge ----------------------

// Placed again at a scale every gauge draws at its scaled size and place; the
// host keeps its values, failures and key events' order, a frozen element
// stays frozen, module state (a start switch's position) stays, and back at
// 1x the panel's picture is the same as before, byte for byte.
TEST(Panel, ScaleDrawsTheGaugesAtTheirScaledSizeAndKeepsTheHost) {
  auto panel = make_panel(
      "gauge hydpress at 10,20 size 125\ngauge rmiadf at 150,20 size 120\ngauge enginestart at 10,160 size 300\n"
      "gauge yoketoggle at 320,160\nplate at 5,15 size 135x135\nlabel HYD at 10,150 size 60x10\nset 150=8192\nset 39=40\n");
  panel->frame();
  // The start switch 1 clicked to GRD (the left half of its knob).
  const host::panel::PlacedGauge& start = panel->gauges()[2];
  panel->press(start.x + start.width * 70 / 392, start.y + start.height * 98 / 168);
  panel->release(start.x + start.width * 70 / 392, start.y + start.height * 98 / 168);
  panel->frame();
  panel->host().failures().insert(11);
  panel->frame();
  panel->host().variables().set(39, 130);  // the ADF needle stays where failure 11 froze it
  panel->frame();
  const raster::Image at_one = panel->compose();

  panel->set_scale(2);
  EXPECT_EQ(panel->scale(), 2);
  EXPECT_EQ(panel->layout().width, 1200);
  EXPECT_EQ(panel->design_layout().width, 600);
  EXPECT_EQ(panel->layout().plates[0].x, 10);
  const auto& g = panel->gauges();
  EXPECT_EQ(g[0].x, 20);
  EXPECT_EQ(g[0].y, 40);
  EXPECT_EQ(g[0].width, 250);
  EXPECT_EQ(g[0].height, 251) << "the height follows the aspect at the scaled width";
  EXPECT_EQ(g[1].width, 240);
  EXPECT_EQ(panel->host().variables().get(150), 8192);
  EXPECT_EQ(panel->host().failures().count(11), 1u);
  // Before a frame runs, the gauges show at the scale what they showed:
  // the picture the next frame draws.
  const raster::Image before_frame = panel->compose();
  panel->frame();
  EXPECT_TRUE(panel->compose().pixels == before_frame.pixels) << "the gauges placed again are not drawn at once";
  EXPECT_EQ(g[0].gauge->picture().width, 250);
  EXPECT_EQ(panel->compose().width, 1200);
  EXPECT_EQ(panel->compose().height, 800);
  // The needle's value is the bearing less a quarter turn.
  for (const host::ElementView& v : g[1].gauge->element_values()) {
    if (v.element->kind == kElementNeedle) {
      EXPECT_EQ(v.value, 130 - 90) << "the needle's source moved on";
    }
  }
  for (const host::ElementState* s : g[1].gauge->states_in_order()) {
    if (s->element->kind == kElementNeedle) {
      EXPECT_EQ(s->frozen.value, 40 - 90) << "the failed needle stays frozen";
    }
  }

  // The pointer works the gauges at the scale: the yoke button's middle.
  panel->host().clear_key_events();
  panel->press(g[3].x + g[3].width / 2, g[3].y + g[3].height / 2);
  panel->release(g[3].x + g[3].width / 2, g[3].y + g[3].height / 2);
  ASSERT_EQ(panel->host().key_events().size(), 1u);
  EXPECT_EQ(panel->host().key_events()[0].id, 65908u);

  panel->set_scale(1);
  panel->host().variables().set(1000, 1);  // the yoke event toggled it; back as it was
  panel->frame();
  const raster::Image& again = panel->compose();
  ASSERT_EQ(again.width, at_one.width);
  EXPECT_TRUE(again.pixels == at_one.pixels) << "the panel at 1x again differs from before";
}

// Key events name the gauge that fired them: the routine's gauge, or the
// gauge and mouse area of a click.
TEST(Panel, KeyEventsNameTheGaugeAndAreaThatFiredThem) {
  auto panel = make_panel("gauge enginestart at 0,0 size 300\ngauge yoketoggle at 320,0\n");
  panel->host().clear_key_events();
  panel->frame();
  const auto& g = panel->gauges();
  ASSERT_EQ(panel->host().key_events().size(), 2u);
  for (const host::KeyEvent& e : panel->host().key_events()) {
    EXPECT_EQ(e.gauge, g[0].gauge) << e.id;
    EXPECT_EQ(e.area, -1) << e.id << " comes from a routine, not an area";
  }
  panel->host().clear_key_events();
  panel->press(g[1].x + 5, g[1].y + 5);
  ASSERT_EQ(panel->host().key_events().size(), 1u);
  EXPECT_EQ(panel->host().key_events()[0].gauge, g[1].gauge);
  EXPECT_EQ(panel->host().key_events()[0].area, 0);
}

// A gauge swapped for a rebuilt module file: the new one runs at the same
// place with the host's values; a file the loader refuses leaves the old
// gauge running.
TEST(Panel, ReplaceModuleSwapsTheGaugeOrKeepsTheOldOnARefusal) {
  fs::path dir = scratch_dir() / "replace";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x1.so", dir / "needle.so");
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x2.so", dir / "needle-rebuilt.so");
  std::ofstream(dir / "broken.so") << "not a module";
  auto panel = make_panel("gauge hydpress at 0,0 size 100\ngauge " + (dir / "needle.so").string() +
                          " at 200,50 size 80\nset 1=30\n");
  auto needle_value = [&] {
    for (const host::ElementView& v : panel->gauges()[1].gauge->element_values())
      if (v.element->kind == kElementNeedle) return v.value;
    return -1.0;
  };
  panel->frame();
  EXPECT_EQ(needle_value(), 30);

  panel->replace_module(1, (dir / "needle-rebuilt.so").string());
  panel->frame();
  EXPECT_EQ(needle_value(), 60) << "the rebuilt module turns its needle twice as far";
  EXPECT_EQ(panel->gauges()[1].x, 200);
  EXPECT_EQ(panel->gauges()[1].width, 80);
  EXPECT_EQ(panel->host().variables().get(1), 30);

  EXPECT_THROW(panel->replace_module(1, (dir / "broken.so").string()), host::LoadError);
  panel->host().variables().set(1, 20);
  panel->frame();
  EXPECT_EQ(needle_value(), 40) << "the old gauge runs on";
  EXPECT_EQ(panel->gauges()[0].gauge->picture().width, 100);
}

// A rebuilt module whose gauge would reach past the panel at its placement
// (its root of another aspect, the height following it) is refused as the
// panel's first building refuses such a placement, at 1x and zoomed, before
// any of its code runs; the old gauge runs on (it was taken and drawn cut off).
TEST(Panel, ReplaceAndReloadRefuseAGaugeReachingPastThePanel) {
  fs::path dir = scratch_dir() / "replace-past";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x1.so", dir / "needle.so");
  fs::copy_file(module("throttlequad"), dir / "tall.so");  // 126 x 180: 80 wide, 114 high
  auto panel = make_panel("gauge " + (dir / "needle.so").string() + " at 200,300 size 80\nset 1=30\n");
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    panel->set_scale(scale);
    std::string error;
    try {
      panel->replace_module(0, (dir / "tall.so").string());
    } catch (const host::LoadError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "t.panel:3: gauge needle at 200,300 shown 80x114 reaches past the panel (600x400)");
    ASSERT_EQ(panel->gauges().size(), 1u);
    EXPECT_EQ(panel->gauges()[0].gauge->module().path(), (dir / "needle.so").string());
    EXPECT_EQ(panel->gauges()[0].height, int(std::lround(80 * scale)));
    EXPECT_EQ(panel->host().modules().size(), 1u) << "the refused module stays loaded";
    panel->frame();
    EXPECT_EQ(panel->gauges()[0].gauge->element_values()[1].value, 30) << "the old gauge stopped";
  }
  // Its own file rebuilt so (written beside, then moved over) and loaded
  // again, as a scenario's reload does: refused alike, the gauge left out.
  fs::copy_file(dir / "tall.so", dir / "needle.tmp");
  fs::rename(dir / "needle.tmp", dir / "needle.so");
  std::string error;
  try {
    panel->reload_module(0);
  } catch (const host::LoadError& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "t.panel:3: gauge needle at 200,300 shown 80x114 reaches past the panel (600x400)");
  EXPECT_TRUE(panel->gauges().empty());
  EXPECT_TRUE(panel->host().modules().empty()) << "the refused module stays loaded";
  panel->frame();
  panel->compose();
}

// A rebuilt module whose gauge has no size at all (no root bitmap, design
// width 0), placed without a size, is refused as the panel's first building
// refuses it, swapped in or loaded again from its own file, at 1x and zoomed
// (it was taken, a gauge of 0 x 0 nothing could be seen or clicked of).
TEST(Panel, ReplaceAndReloadRefuseAGaugeWithoutASize) {
  fs::path dir = scratch_dir() / "replace-no-size";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path no_size = fs::path(GAUGESET_FIXTURE_DIR) / "viewer_no_size.so";
  fs::copy_file(fs::path(GAUGESET_FIXTURE_DIR) / "viewer_needle_x1.so", dir / "needle.so");
  const std::string refusal = "t.panel:3: gauge needle has no size (its root bitmap is missing)";
  {
    std::string error;
    try {
      make_panel("gauge " + no_size.string() + " at 0,0\n");
    } catch (const host::panel::PanelError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "t.panel:3: gauge viewer_no_size has no size (its root bitmap is missing)");
  }
  auto panel = make_panel("gauge " + (dir / "needle.so").string() + " at 200,300\nset 1=30\n");
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    panel->set_scale(scale);
    std::string error;
    try {
      panel->replace_module(0, no_size.string());
    } catch (const host::LoadError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, refusal);
    ASSERT_EQ(panel->gauges().size(), 1u);
    EXPECT_EQ(panel->gauges()[0].gauge->module().path(), (dir / "needle.so").string());
    EXPECT_EQ(panel->gauges()[0].width, int(std::lround(40 * scale)));
    EXPECT_EQ(panel->host().modules().size(), 1u) << "the refused module stays loaded";
    panel->frame();
    EXPECT_EQ(panel->gauges()[0].gauge->element_values()[1].value, 30) << "the old gauge stopped";
  }
  fs::copy_file(no_size, dir / "needle.tmp");
  fs::rename(dir / "needle.tmp", dir / "needle.so");
  std::string error;
  try {
    panel->reload_module(0);
  } catch (const host::LoadError& e) {
    error = e.what();
  }
  EXPECT_EQ(error, refusal);
  EXPECT_TRUE(panel->gauges().empty());
  EXPECT_TRUE(panel->host().modules().empty()) << "the refused module stays loaded";
}

// A press under way stays with its gauge across a new scale and a module
// swap: a lever being dragged drags on (the viewer zooms and hot-reloads
// while the button is held, and a replay of its recording runs the drag
// through), and a button held down is not pressed again.
TEST(Panel, APressUnderWayOutlivesANewScaleAndAModuleSwap) {
  fs::path dir = scratch_dir() / "held";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(module("throttlequad"), dir / "throttle-rebuilt.so");
  auto panel = make_panel(kPointerPanel);
  auto events = [&] {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const host::KeyEvent& e : panel->host().key_events()) out.push_back({e.id, e.value});
    panel->host().clear_key_events();
    return out;
  };
  using Events = std::vector<std::pair<uint32_t, uint32_t>>;
  panel->frame();
  events();
  // The left lever (the throttle at 100,20, 126 x 180) pressed low in its travel.
  panel->press(110, 70);
  EXPECT_EQ(events(), (Events{{65820, 2730}}));
  panel->set_scale(2);  // the throttle at 200,40, 252 x 360
  panel->move(220, 60);
  EXPECT_EQ(events(), (Events{{65820, 13652}})) << "the drag is lost at the new scale";
  panel->set_scale(1);
  panel->move(110, 25);
  EXPECT_EQ(events(), (Events{{65820, 15017}})) << "the drag is lost back at 1x";
  panel->replace_module(1, (dir / "throttle-rebuilt.so").string());
  EXPECT_TRUE(events().empty());
  panel->move(110, 40);
  EXPECT_EQ(events(), (Events{{65820, 10922}})) << "the drag is lost in the swapped module";
  panel->release(110, 40);
  panel->move(110, 30);
  EXPECT_TRUE(events().empty()) << "the drag outlives its release";

  // The yoke button (a single click area) held across a new scale: no second press.
  panel->press(20, 20);
  EXPECT_EQ(events(), (Events{{65908, 0}}));
  panel->set_scale(2);
  panel->move(42, 42);
  panel->release(42, 42);
  EXPECT_TRUE(events().empty());
  // And the next press works as ever.
  panel->press(42, 42);
  EXPECT_EQ(events(), (Events{{65908, 0}}));
}
