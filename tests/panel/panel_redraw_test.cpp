// Composing only what changed: the default panel of real modules, composed
// frame after frame from the changed rectangles of its gauges, holds exactly
// the picture of a full composition of a twin panel (the same layout over
// copies of the module files) through random token changes, night lighting,
// failures, clicks and zooms; its dirty rectangles hold every pixel that changed,
// and a frame in which nothing changed has none.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <unistd.h>

#include "host/panel/panel.h"
#include "host/render/painters.h"

namespace {

namespace fs = std::filesystem;
using host::panel::Panel;
using raster::Rect;

// The built modules copied to a folder of this process's own.
struct ModuleCopies {
  fs::path dir = fs::path(GAUGESET_BINARY_DIR) / ("panel_redraw_test_" + std::to_string(::getpid()));
  ModuleCopies() {
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(GAUGESET_MODULE_DIR))
      if (entry.path().extension() == ".so")
        fs::copy_file(entry.path(), dir / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
  ~ModuleCopies() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

std::unique_ptr<Panel> default_panel(const std::string& modules) {
  host::panel::PanelOptions options;
  options.module_dir = modules;
  return std::make_unique<Panel>(host::panel::read_layout(GAUGESET_SOURCE_DIR "/panels/default.panel"), options);
}

bool inside_any(const std::vector<Rect>& rects, int x, int y) {
  for (const Rect& r : rects)
    if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) return true;
  return false;
}

TEST(PanelRedraw, RandomChangesGiveTheFullCompositionPicture) {
  const ModuleCopies copies;
  std::unique_ptr<Panel> ours = default_panel(GAUGESET_MODULE_DIR);
  std::unique_ptr<Panel> full = default_panel(copies.dir.string());
  const auto both = [&](const std::function<void(Panel&)>& change) {
    change(*ours);
    change(*full);
  };
  const auto frame = [&] {
    ours->frame();
    ours->compose();
    host::render::set_incremental(false);
    full->frame();
    full->compose();
    host::render::set_incremental(true);
  };
  // Tokens the gauges show: headings and bearings, flag words, distances,
  // pressure, altitudes, fuel, surfaces, throttles, engine start.
  const uint32_t tokens[] = {81, 59, 25, 55, 46, 31, 35, 39, 150, 74, 109, 303, 304,
                             310, 312, 315, 326, 327, 319, 128, 163, 753, 10, 625, 644};
  std::mt19937 rng(99);
  const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  frame();
  const Rect whole{0, 0, ours->layout().width, ours->layout().height};
  EXPECT_EQ(ours->dirty_rects(), (std::vector<Rect>{whole})) << "the first compose changes all of the picture";
  for (int i = 0; i < 120; ++i) {
    std::string what;
    for (int n = pick(4); n > 0; --n) {
      switch (pick(9)) {
        case 0: case 1: case 2: case 3: {
          const uint32_t token = tokens[pick(int(std::size(tokens)))];
          double value;
          if (token == 55 || token == 46) value = double(rng() & 0xFF);  // flag words
          else if (pick(2)) value = double(pick(20000));
          else value = ours->host().variables().get(token) + (pick(2) ? 1.5 : -2.25);
          both([&](Panel& p) { p.host().variables().set(token, value); });
          what += " token " + std::to_string(token) + "=" + std::to_string(value);
          break;
        }
        case 4:
          both([](Panel& p) { p.set_night(!p.night()); });
          what += " night";
          break;
        case 5: {
          const uint32_t keys[] = {1, 11, 16};
          const uint32_t key = keys[pick(3)];
          both([&](Panel& p) { p.toggle_failure(key); });
          what += " failure " + std::to_string(key);
          break;
        }
        case 6: case 7: {  // a click somewhere on a gauge
          const auto& g = ours->gauges()[size_t(pick(int(ours->gauges().size())))];
          const int x = g.x + pick(g.width), y = g.y + pick(g.height);
          both([&](Panel& p) {
            p.press(x, y);
            p.release(x, y);
          });
          what += " click " + std::to_string(x) + "," + std::to_string(y);
          break;
        }
        case 8: {  // a zoom: at half size the cards are drawn from textures reduced once
          const double scales[] = {0.5, 0.75, 1.0, 1.5};
          const double scale = scales[pick(4)];
          both([&](Panel& p) { p.set_scale(scale); });
          what += " zoom " + std::to_string(scale);
          break;
        }
      }
    }
    SCOPED_TRACE("frame " + std::to_string(i) + ":" + what);
    frame();
    const raster::Image& now = ours->compose();
    ASSERT_TRUE(ours->dirty_rects().empty()) << "composed again with nothing changed";
    ASSERT_TRUE(now.pixels == full->compose().pixels) << "the composed rectangles differ from a full composition";
    for (const auto& g : ours->gauges())
      ASSERT_TRUE(g.gauge->picture().pixels == full->find(g.name)->gauge->picture().pixels) << g.name;
  }
}

TEST(PanelRedraw, DirtyRectanglesHoldEveryChangedPixel) {
  std::unique_ptr<Panel> panel = default_panel(GAUGESET_MODULE_DIR);
  panel->frame();
  raster::Image previous = panel->compose();
  panel->frame();
  panel->compose();
  EXPECT_TRUE(panel->dirty_rects().empty()) << "a frame in which nothing changed";
  std::mt19937 rng(5);
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    panel->host().variables().set(81, double(rng() % 360));  // the cards turn
    panel->host().variables().set(150, double(rng() % 16000));  // the pressure needle
    if (i % 10 == 9) panel->set_night(!panel->night());
    panel->frame();
    const raster::Image& now = panel->compose();
    const std::vector<Rect>& dirty = panel->dirty_rects();
    int64_t area = 0;
    for (const Rect& r : dirty) area += r.area();
    for (int y = 0; y < now.height; ++y)
      for (int x = 0; x < now.width; ++x)
        if (now.at(x, y) != previous.at(x, y)) {
          ASSERT_TRUE(inside_any(dirty, x, y)) << "pixel " << x << "," << y << " changed outside the dirty rectangles";
        }
    if (i % 10 != 9) {
      EXPECT_LT(area, int64_t(now.width) * now.height / 2) << "only the turning parts";
    }
    previous = now;
  }
}

TEST(PanelRedraw, OverlappingGaugesComposeInLayoutOrder) {
  // Gauges over gauges before them, gauges over none, one partly over two:
  // the picture is the base with every gauge picture blitted in layout order.
  const std::string text =
      "panel T\nsize 700x480\n"
      "gauge hydpress at 10,10 size 190 bezel round\n"
      "gauge rmivor at 120,60 size 240\n"
      "gauge altalert at 330,20 size 120 bezel square\n"
      "gauge fuelqty at 460,150 size 230\n"
      "gauge throttlequad at 300,200 size 176\n"
      "gauge yoketoggle at 640,10 size 50\n";
  host::panel::PanelOptions options;
  options.module_dir = GAUGESET_MODULE_DIR;
  Panel panel(host::panel::parse_layout(text, "t.panel"), options);
  const raster::Image base = panel.compose();  // no gauge has drawn yet: the base alone
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    panel.host().variables().set(81, 40.0 * i);
    panel.host().variables().set(150, 2000.0 * i);
    if (i == 3) host::render::set_incremental(false);
    panel.frame();
    raster::Image expected = base;
    for (const auto& g : panel.gauges()) raster::blit(expected, g.gauge->picture(), g.x, g.y);
    ASSERT_TRUE(panel.compose().pixels == expected.pixels);
  }
  host::render::set_incremental(true);
}

}  // namespace
