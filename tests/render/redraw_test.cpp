// Redrawing only what changed: a gauge painted frame after frame from its
// changed rectangles holds exactly the picture a full redraw gives, through
// random sequences of value changes, night lighting, failures, hidden flags
// and backgrounds; a frame in which nothing changed paints nothing, and the
// damage handed on holds every pixel that changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"
#include "host/render/painters.h"

namespace {

namespace fs = std::filesystem;
using raster::Rect;

const char* kModule = GAUGESET_FIXTURE_DIR "/elementkinds.so";

// The same module a second time, in a folder of this process's own: its copy
// has records of its own, so the twin gauge can run beside the first one.
struct ModuleCopy {
  fs::path dir = fs::path(GAUGESET_BINARY_DIR) / ("redraw_test_" + std::to_string(::getpid()));
  fs::path file = dir / "elementkinds.so";
  ModuleCopy() {
    fs::create_directories(dir);
    fs::copy_file(kModule, file, fs::copy_options::overwrite_existing);
  }
  ~ModuleCopy() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// A gauge painted from its changed rectangles and its twin painted whole.
struct Twins {
  ModuleCopy copy;
  host::Host host, twin_host;
  host::Gauge* gauge;
  host::Gauge* twin;
  Twins(int width, int height) {
    gauge = &host.place(host.load(kModule), {.width = width, .height = height});
    twin = &twin_host.place(twin_host.load(copy.file.string()), {.width = width, .height = height});
  }
  void both(const std::function<void(host::Host&, host::Gauge&)>& change) {
    change(host, *gauge);
    change(twin_host, *twin);
  }
  void cycle() {
    gauge->cycle();
    host::render::set_incremental(false);
    twin->cycle();
    host::render::set_incremental(true);
  }
};

std::vector<Rect> damage(host::Gauge& gauge) {
  std::vector<Rect> out;
  EXPECT_TRUE(gauge.take_damage(out));
  return out;
}

bool inside_any(const std::vector<Rect>& rects, int x, int y) {
  for (const Rect& r : rects)
    if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) return true;
  return false;
}

struct Size {
  const char* name;
  int width, height;
};
const Size kSizes[] = {{"design size", 0, 0}, {"scaled up", 230, 0}, {"scaled down", 90, 0},
                       {"stretched", 200, 120}};

TEST(Redraw, RandomChangesGiveTheFullRedrawPicture) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.name);
    Twins t(size.width, size.height);
    std::mt19937 rng(2024);
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const size_t elements = t.gauge->states_in_order().size();
    ASSERT_EQ(elements, t.twin->states_in_order().size());
    t.cycle();
    damage(*t.gauge);
    raster::Image previous = t.gauge->picture();
    for (int frame = 0; frame < 300; ++frame) {
      std::string what;
      // A few changes, or none at all.
      for (int n = pick(4); n > 0; --n) {
        switch (pick(10)) {
          case 0: case 1: case 2: case 3: {  // a value: angles, offsets, frames, rotation, text
            const uint32_t token = uint32_t(1 + pick(7));
            const double value = pick(3) == 0 ? 0.0 : (int(rng() % 7201) - 3600) / 10.0;
            t.both([&](host::Host& h, host::Gauge&) { h.variables().set(token, value); });
            what += " token " + std::to_string(token) + "=" + std::to_string(value);
            break;
          }
          case 4: case 5: {  // a small step of the needle or the card
            const uint32_t token = pick(2) ? 1 : 6;
            const double value = t.host.variables().get(token) + (pick(2) ? 0.7 : -1.3);
            t.both([&](host::Host& h, host::Gauge&) { h.variables().set(token, value); });
            what += " step " + std::to_string(token);
            break;
          }
          case 6:
            t.both([](host::Host& h, host::Gauge&) { h.night = !h.night; });
            what += " night";
            break;
          case 7: {
            const uint32_t key = pick(2) ? 70 : 71;
            t.both([&](host::Host& h, host::Gauge&) {
              if (!h.failures().erase(key)) h.failures().insert(key);
            });
            what += " failure " + std::to_string(key);
            break;
          }
          case 8: {  // an element's hidden flag, as a callback sets it
            const size_t i = size_t(pick(int(elements)));
            t.both([&](host::Host&, host::Gauge& g) { g.states_in_order()[i]->element->image_flags ^= kImageHidden; });
            what += " hidden " + std::to_string(i);
            break;
          }
          case 9: {
            std::optional<uint32_t> background;
            if (pick(2)) background = uint32_t(rng() & 0xFFFFFF);
            t.both([&](host::Host&, host::Gauge& g) { g.set_background(background); });
            what += " background";
            break;
          }
        }
      }
      SCOPED_TRACE("frame " + std::to_string(frame) + ":" + what);
      t.cycle();
      const raster::Image& ours = t.gauge->picture();
      const raster::Image& full = t.twin->picture();
      ASSERT_EQ(ours.width, full.width);
      ASSERT_EQ(ours.height, full.height);
      ASSERT_TRUE(ours.pixels == full.pixels) << "the redrawn rectangles differ from a full redraw";
      // Every pixel that changed lies in the damage handed on; no change, no damage.
      const std::vector<Rect> changed = damage(*t.gauge);
      bool any = false;
      for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x)
          if (ours.at(x, y) != previous.at(x, y)) {
            any = true;
            ASSERT_TRUE(inside_any(changed, x, y)) << "pixel " << x << "," << y << " changed outside the damage";
          }
      if (what.empty()) {
        EXPECT_TRUE(changed.empty()) << "nothing changed, yet something was painted";
      }
      (void)any;
      previous = ours;
    }
  }
}

// A record field an element's drawing reads, written by module code between
// frames while the values stay as they were: the element is drawn again, as a
// full redraw draws it.
host::ElementState* at_path(host::Gauge& gauge, const std::string& path) {
  for (host::ElementState* s : gauge.states_in_order())
    if (s->path == path) return s;
  return nullptr;
}

template <typename Record>
Record& record(host::ElementState* s) {
  return *reinterpret_cast<Record*>(s->element);
}

struct FieldChange {
  const char* name;
  const char* path;
  void (*change)(host::ElementState* s);
};
const FieldChange kFieldChanges[] = {
    {"static position", "root/7/0", [](host::ElementState* s) { s->element->position.x += 3; }},
    {"needle position", "root/1", [](host::ElementState* s) { s->element->position.y += 4; }},
    {"needle pivot", "root/1", [](host::ElementState* s) { s->element->offset.x += 2; }},
    {"calibration value", "root/8",
     [](host::ElementState* s) { record<NeedleElement>(s).calibration[1].value = 25; }},
    {"slider scale", "root/2", [](host::ElementState* s) { record<SliderElement>(s).x_scale = 1.5; }},
    {"slider position", "root/2", [](host::ElementState* s) { s->element->position.x -= 5; }},
    {"icon scale", "root/3", [](host::ElementState* s) { record<IconElement>(s).scale = 1.0; }},
    {"icon offset", "root/3", [](host::ElementState* s) { record<IconElement>(s).icon_offset = 0; }},
    {"icon switch type", "root/4", [](host::ElementState* s) { record<IconElement>(s).switch_type = 0; }},
    {"card texture scale", "root/0",
     [](host::ElementState* s) { record<SpriteElement>(s).texture_scale_x = 1.5f; }},
    {"card centre", "root/0", [](host::ElementState* s) { s->element->offset.y += 6; }},
    {"text colour", "root/5", [](host::ElementState* s) { record<StringElement>(s).text_colour = 0x0000FF00; }},
    {"text background", "root/5",
     [](host::ElementState* s) { record<StringElement>(s).background_colour = 0x00004000; }},
    {"text transparent", "root/5", [](host::ElementState* s) { s->element->image_flags |= kImageTransparent; }},
    {"text box", "root/5", [](host::ElementState* s) { record<StringElement>(s).box_width = 30; }},
    {"text font", "root/5",
     [](host::ElementState* s) { std::snprintf(record<StringElement>(s).font_face, 32, "Arial"); }},
    {"text weight", "root/5", [](host::ElementState* s) { record<StringElement>(s).font_weight = 700; }},
};

TEST(Redraw, ARecordFieldWrittenBetweenFramesIsDrawnAsAFullRedrawDrawsIt) {
  for (const FieldChange& c : kFieldChanges) {
    SCOPED_TRACE(c.name);
    Twins t(0, 0);
    const std::pair<uint32_t, double> values[] = {{1, 30}, {2, 10}, {3, 5}, {4, 1}, {5, 2},
                                                  {6, 45}, {7, 42}, {8, 20}};
    for (auto [token, value] : values)
      t.both([&](host::Host& h, host::Gauge&) { h.variables().set(token, value); });
    t.cycle();
    t.cycle();
    damage(*t.gauge);
    const raster::Image before = t.gauge->picture();
    t.both([&](host::Host&, host::Gauge& g) {
      host::ElementState* s = at_path(g, c.path);
      ASSERT_NE(s, nullptr);
      c.change(s);
    });
    t.cycle();
    ASSERT_TRUE(t.gauge->picture().pixels == t.twin->picture().pixels) << "differs from a full redraw";
    EXPECT_FALSE(t.gauge->picture().pixels == before.pixels) << "the change shows nothing: the case tests nothing";
    EXPECT_FALSE(damage(*t.gauge).empty());
  }
}

// The first drawing of a redrawn rectangle, a plain blit onto clear pixels,
// replaces them with the source's: at every row width (short rows are copied
// in moves of their own), placed anywhere, clipped, every pixel inside both
// the clip and the source takes the source's and no other pixel changes.
TEST(Redraw, ReplacingGivesTheSourcesPixelsInsideTheClipAndNoOthers) {
  raster::Image source(150, 7);
  for (size_t i = 0; i < source.pixels.size(); ++i) source.pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  const struct {
    const char* name;
    int x, y;
  } places[] = {{"inside", 3, 2}, {"over the left edge", -9, 1}, {"over the right edge", 40, -3}};
  for (const auto& place : places) {
    for (int width = 1; width <= 140; ++width) {
      SCOPED_TRACE(std::string(place.name) + ", clip width " + std::to_string(width));
      raster::Image target(160, 12, 0x12345678u);
      const Rect clip{2, 1, 2 + width, 9};
      host::render::raster_backend().replace(target, source, place.x, place.y, clip);
      for (int y = 0; y < target.height; ++y)
        for (int x = 0; x < target.width; ++x) {
          const bool in_clip = x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1;
          const int sx = x - place.x, sy = y - place.y;
          const bool in_source = sx >= 0 && sx < source.width && sy >= 0 && sy < source.height;
          const uint32_t expected = in_clip && in_source ? source.at(sx, sy) : 0x12345678u;
          ASSERT_EQ(target.at(x, y), expected) << "pixel " << x << "," << y;
        }
    }
  }
}

TEST(Redraw, OneMovingNeedleDamagesOnlyItsOwnRectangles) {
  Twins t(0, 0);
  t.cycle();
  damage(*t.gauge);
  t.cycle();
  EXPECT_TRUE(damage(*t.gauge).empty()) << "a frame with nothing changed";
  t.both([](host::Host& h, host::Gauge&) { h.variables().set(1, 30.0); });
  t.cycle();
  const std::vector<Rect> changed = damage(*t.gauge);
  ASSERT_FALSE(changed.empty());
  int64_t area = 0;
  for (const Rect& r : changed) area += r.area();
  // The needle (a 40-pixel bitmap turning about a point 60,40) at 0 and 30
  // degrees: well under a fifth of the 140 x 100 gauge.
  EXPECT_LT(area, 140 * 100 / 5);
  for (const Rect& r : changed) {
    EXPECT_GE(r.x0, 50);
    EXPECT_LE(r.x1, 100);
  }
  ASSERT_TRUE(t.gauge->picture().pixels == t.twin->picture().pixels);
}

}  // namespace
