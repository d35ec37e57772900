// Drawing of every element kind through the host, with the element-kinds test
// module: geometry, flags, failures, night lighting and scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"

namespace {

const char* kModule = GAUGESET_FIXTURE_DIR "/elementkinds.so";

struct Rgba {
  int r, g, b, a;
};
Rgba rgba(uint32_t p) { return {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255), int(p >> 24)}; }
bool near(Rgba c, int r, int g, int b, int tolerance = 40) {
  return c.a > 200 && std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance &&
         std::abs(c.b - b) <= tolerance;
}

struct Fixture {
  host::Host host;
  host::Gauge* gauge;
  explicit Fixture(int width = 0) { gauge = &host.place(host.load(kModule), {.width = width}); }
  const raster::Image& draw() {
    gauge->cycle();
    return gauge->picture();
  }
  void set(uint32_t token, double value) { host.variables().set(token, value); }
};

// Bounding box of pixels matching `match`, or empty.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};
Box find(const raster::Image& img, const std::function<bool(Rgba)>& match, int x0 = 0, int y0 = 0,
         int x1 = -1, int y1 = -1) {
  if (x1 < 0) x1 = img.width - 1;
  if (y1 < 0) y1 = img.height - 1;
  Box b;
  for (int y = std::max(0, y0); y <= std::min(y1, img.height - 1); ++y)
    for (int x = std::max(0, x0); x <= std::min(x1, img.width - 1); ++x)
      if (match(rgba(img.at(x, y)))) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

// The white tip of the kinds needle pointing along (ux, uy) from the pivot
// (px, py) near (tx, ty): the pixels reaching farthest, averaged across its width.
std::pair<double, double> needle_tip(const raster::Image& img, double px, double py, double ux, double uy,
                                     double tx, double ty) {
  std::vector<std::pair<double, double>> white;
  double reach = -1;
  for (int y = int(ty) - 10; y <= int(ty) + 10; ++y)
    for (int x = int(tx) - 10; x <= int(tx) + 10; ++x) {
      if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
      Rgba c = rgba(img.at(x, y));
      if (!(c.r > 200 && c.g > 200 && c.b > 200)) continue;
      white.push_back({x + 0.5, y + 0.5});
      reach = std::max(reach, (x + 0.5 - px) * ux + (y + 0.5 - py) * uy);
    }
  double bx = 0, by = 0, n = 0;
  for (auto [x, y] : white)
    if ((x - px) * ux + (y - py) * uy >= reach - 1.0) bx += x, by += y, ++n;
  return n ? std::pair{bx / n, by / n} : std::pair{-1e9, -1e9};
}

TEST(Render, NeedleTipLandsWithinAPixelOfTheExactPlace) {
  const double angles[] = {0, 45, -90, 135, 200};
  for (int scale : {1, 2}) {
    Fixture f(140 * scale);
    for (double angle : angles) {
      SCOPED_TRACE(testing::Message() << "angle " << angle << " scale " << scale);
      f.set(1, angle);
      const raster::Image& img = f.draw();
      // Pivot pixel (5,3) of the bitmap on gauge pixel (60,40); tip pixel 34 pixels on.
      double px = 60.5 * scale, py = 40.5 * scale, len = 34.0 * scale;
      double a = angle * M_PI / 180;
      double tx = px + len * std::cos(a), ty = py + len * std::sin(a);
      auto [bx, by] = needle_tip(img, px, py, std::cos(a), std::sin(a), tx, ty);
      EXPECT_LE(std::hypot(bx - tx, by - ty), 1.0);
    }
  }
}

// The calibrated needle turns counter-clockwise across the left of its pivot
// (118,56); its tip (cyan, centred 18.5 pixels from the pivot) shows where it
// points. Its points lie at -135, -168.69 and -209.05 degrees unwrapped, the
// last step crossing the seam at 180.
TEST(Render, CalibratedNeedleTurnsTheShortWayAndHoldsBeyondItsTable) {
  struct Case {
    const char* name;
    double value;
    double degrees;  // clockwise from the right
  };
  const Case cases[] = {
      {"far below the table", -1000, -135},  {"just below the table", -10, -135},
      {"first point", 0, -135},              {"inside the first step", 5, -151.85},
      {"second point", 10, -168.69},         {"inside the step across the seam", 25, -188.87},
      {"near the end of that step", 37, -205.02}, {"last point", 40, -209.05},
      {"just above the table", 60, -209.05}, {"far above the table", 1e6, -209.05},
  };
  auto cyan = [](Rgba c) { return c.a > 200 && c.r < 110 && c.g > 160 && c.b > 160; };
  for (int scale : {1, 2}) {
    Fixture f(140 * scale);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " (" << c.value << ") at scale " << scale);
      f.set(8, c.value);
      const raster::Image& img = f.draw();
      const double px = 118.5 * scale, py = 56.5 * scale, a = c.degrees * M_PI / 180;
      const double tx = px + 18.5 * scale * std::cos(a), ty = py + 18.5 * scale * std::sin(a);
      // Centre of the cyan tip, searched all round the pivot.
      double sx = 0, sy = 0, n = 0;
      const int reach = 26 * scale;
      for (int y = int(py) - reach; y <= int(py) + reach; ++y)
        for (int x = int(px) - reach; x <= int(px) + reach; ++x)
          if (x >= 0 && y >= 0 && x < img.width && y < img.height && cyan(rgba(img.at(x, y))))
            sx += x + 0.5, sy += y + 0.5, ++n;
      ASSERT_GT(n, 0) << "no tip drawn";
      EXPECT_LE(std::hypot(sx / n - tx, sy / n - ty), 1.0)
          << "tip centre at (" << sx / n << ", " << sy / n << "), expected (" << tx << ", " << ty << ")";
      EXPECT_TRUE(cyan(rgba(img.at(int(tx), int(ty))))) << "tip colour at its place";
    }
    // The unwrapped angles are written into the points' degrees fields.
    auto* needle = reinterpret_cast<NeedleElement*>(f.gauge->element_values()[10].element);
    ASSERT_EQ(needle->calibration_count, 3u);
    const double degrees[] = {-135, -168.69, -209.05};
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(needle->calibration[i].degrees, degrees[i], 0.01) << "point " << i;
  }
}

TEST(Render, SliderStandsAtPositionPlusRoundedOffset) {
  struct Case {
    double x_value, y_value;
    int x, y;  // expected top-left at 1x
  };
  const Case cases[] = {{0, 0, 10, 60}, {10, 4.4, 15, 56}, {2.9, -3.6, 11, 64}, {-8, 0.4, 6, 60}};
  auto green = [](Rgba c) { return near(c, 0, 255, 0, 30); };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x_value << "," << c.y_value);
    Fixture f;
    f.set(2, c.x_value);
    f.set(3, c.y_value);
    Box b = find(f.draw(), green, 0, 45, 27, 99);  // clear of the card's marks
    EXPECT_EQ(b.x0, c.x);
    EXPECT_EQ(b.y0, c.y);
  }
}

TEST(Render, IconShowsTheFrameItsValueSelects) {
  struct Case {
    uint32_t token;
    double value;
    Rgba colour;
  };
  const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, cyan{0, 255, 255, 255};
  const Case cases[] = {
      {4, 0, green}, {4, 1, cyan}, {4, -0.5, red}, {4, 5, cyan}, {4, 0.4, blue},  // value*2+1
      {5, 0, red},   {5, 2, blue}, {5, 2.6, cyan}, {5, -1, red}, {5, 1, green},   // value
      // Token 46 is a flag word: its callback reads the integer in the first
      // four bytes (a double 1.0 or 2.0 would read as 0 there).
      {46, 0, red},  {46, 1, green}, {46, 2, blue}, {46, 3, cyan},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "token " << c.token << " value " << c.value);
    Fixture f;
    f.set(c.token, c.value);
    const raster::Image& img = f.draw();
    int x = c.token == 46 ? 129 : 105, y = c.token == 5 ? 25 : 7;
    EXPECT_TRUE(near(rgba(img.at(x, y)), c.colour.r, c.colour.g, c.colour.b, 10));
  }
}

TEST(Render, NonFiniteValuesHoldTheLastGoodState) {
  Fixture f;
  f.set(5, 2);
  f.draw();
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    f.set(5, bad);
    EXPECT_TRUE(near(rgba(f.draw().at(105, 25)), 0, 0, 255, 10)) << bad;
  }
  f.set(2, 1e300);  // a huge slider offset is clamped, never converted as is
  f.draw();
}

// A module that writes another kind into an element's record after install
// (each kind in turn, the reserved one and one past the last too) changes
// nothing: the record is read as the kind it was installed as, never as a
// larger record than the module holds.
TEST(Render, KindRewrittenAfterInstallDrawsAsInstalled) {
  Fixture f;
  const raster::Image before = f.draw();
  std::vector<uint32_t> kinds;
  for (host::ElementState* s : f.gauge->states_in_order()) kinds.push_back(s->element->kind);
  for (uint32_t shift = 1; shift <= 8; ++shift) {
    SCOPED_TRACE(shift);
    for (host::ElementState* s : f.gauge->states_in_order()) s->element->kind = (s->element->kind + 1) % 8;
    EXPECT_EQ(f.draw().pixels, before.pixels);
  }
  const std::vector<host::ElementState*>& order = f.gauge->states_in_order();
  for (size_t i = 0; i < order.size(); ++i) order[i]->element->kind = kinds[i];
}

TEST(Render, SpriteShowsTheHeadingAtTheTopAndNothingOutsideTheMask) {
  struct Case {
    double heading;
    Rgba top;  // mark at the top of the disc
  };
  const Case cases[] = {{0, {255, 255, 255, 255}}, {90, {255, 0, 0, 255}},
                        {180, {0, 255, 0, 255}},   {270, {255, 128, 0, 255}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    Fixture f;
    f.set(6, c.heading);
    const raster::Image& img = f.draw();
    EXPECT_TRUE(near(rgba(img.at(32, 5)), c.top.r, c.top.g, c.top.b, 50));
    EXPECT_EQ(rgba(img.at(1, 1)).a, 0) << "transparent root corner, outside the disc";
    EXPECT_TRUE(near(rgba(img.at(62, 2)), 90, 90, 90, 5)) << "outside the disc the root shows";
    EXPECT_TRUE(near(rgba(img.at(32, 32)), 0, 0, 255, 10)) << "card ground inside";
  }
}

TEST(Render, StringTextLiesCentredInsideItsBoxInItsColours) {
  Fixture f;
  f.set(7, 123);
  const raster::Image& img = f.draw();
  auto yellow = [](Rgba c) { return c.a > 200 && c.r > 150 && c.g > 150 && c.b < 100; };
  Box ink = find(img, yellow);
  ASSERT_FALSE(ink.empty());
  EXPECT_GE(ink.x0, 70);
  EXPECT_LE(ink.x1, 109);
  EXPECT_GE(ink.y0, 80);
  EXPECT_LE(ink.y1, 95);
  EXPECT_NEAR((ink.x0 + ink.x1 + 1) / 2.0, 90.0, 2.0);
  EXPECT_NEAR((ink.y0 + ink.y1 + 1) / 2.0, 88.0, 2.0);
  EXPECT_TRUE(near(rgba(img.at(71, 81)), 0, 0, 128, 10)) << "background colour in the box";
  EXPECT_TRUE(near(rgba(img.at(69, 81)), 90, 90, 90, 5)) << "nothing left of the box";
  auto views = f.gauge->element_values();
  EXPECT_EQ(views[6].text, "123");
  // The 0 x 0 box at the origin draws nothing.
  EXPECT_EQ(rgba(img.at(0, 0)).a, 0);
}

TEST(Render, HiddenParentHidesItselfButNotItsChildren) {
  Fixture f;
  const raster::Image& img = f.draw();
  auto magenta = [](Rgba c) { return near(c, 255, 0, 255, 10); };
  EXPECT_TRUE(find(img, magenta, 0, 0, 12, 12).empty()) << "hidden parent drawn";
  Box child = find(img, magenta, 0, 60, 20, 99);
  EXPECT_EQ(child.x0, 2);
  EXPECT_EQ(child.y0, 70);
}

TEST(Render, FailuresFreezeOrBlankExactlyTheirElements) {
  Fixture f;
  f.set(1, 0);
  raster::Image before = f.draw();
  // Action 0: the needle stays where it was drawn last.
  f.host.failures().insert(70);
  f.set(1, 90);
  raster::Image frozen = f.draw();
  EXPECT_EQ(frozen.pixels, before.pixels);
  f.host.failures().erase(70);
  EXPECT_NE(f.draw().pixels, before.pixels) << "repaired needle moves on";
  // Action 2: the slider alone disappears.
  f.set(1, 0);
  raster::Image shown = f.draw();
  f.host.failures().insert(71);
  raster::Image blanked = f.draw();
  Box changed;
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x)
      if (shown.at(x, y) != blanked.at(x, y)) {
        changed.x0 = std::min(changed.x0, x), changed.y0 = std::min(changed.y0, y);
        changed.x1 = std::max(changed.x1, x), changed.y1 = std::max(changed.y1, y);
      }
  EXPECT_EQ(changed.x0, 10);
  EXPECT_EQ(changed.y0, 60);
  EXPECT_EQ(changed.x1, 15);
  EXPECT_EQ(changed.y1, 65);
}

TEST(Render, NightDimsAllButBrightElements) {
  Fixture f;
  raster::Image day = f.draw();
  f.host.night = true;
  raster::Image night = f.draw();
  EXPECT_EQ(night.at(12, 62), day.at(12, 62)) << "bright slider keeps full brightness";
  Rgba grey_day = rgba(day.at(130, 90)), grey_night = rgba(night.at(130, 90));
  EXPECT_LT(grey_night.r, grey_day.r * 0.5) << "root dimmed";
}

TEST(Render, ScaledGaugeReportsItsShownSize) {
  struct Case {
    int width;
    int shown_w, shown_h;
    int slider_x, slider_y;  // slider top-left with x value 10 (offset 5 at 1x)
  };
  const Case cases[] = {{140, 140, 100, 15, 60}, {280, 280, 200, 30, 120}, {70, 70, 50, 8, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    Fixture f(c.width);
    f.set(2, 10);
    auto* root = reinterpret_cast<StaticElement*>(f.gauge->root());
    EXPECT_EQ(root->image->width, c.shown_w);
    EXPECT_EQ(root->image->height, c.shown_h);
    const raster::Image& img = f.draw();
    EXPECT_EQ(img.width, c.shown_w);
    Box b = find(img, [](Rgba p) { return near(p, 0, 255, 0, 60); }, 0, c.shown_h * 45 / 100,
                 c.shown_w * 27 / 140, c.shown_h - 1);
    EXPECT_NEAR(b.x0, c.slider_x, 1);
    EXPECT_NEAR(b.y0, c.slider_y, 1);
  }
}

TEST(Render, StretchedGaugeStretchesItsNeedlesWithIt) {
  // A gauge shown at another aspect: the needle's pivot, length and direction
  // are those of the design-size needle mapped through the same stretch.
  struct Case {
    int width, height;
  };
  const Case cases[] = {{280, 100}, {140, 250}, {350, 60}};
  for (const Case& c : cases) {
    host::Host host;
    host::Gauge& gauge = host.place(host.load(kModule), {.width = c.width, .height = c.height});
    const double sx = c.width / 140.0, sy = c.height / 100.0;
    for (double angle : {0.0, 45.0, -90.0, 135.0, 200.0}) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " angle " << angle);
      host.variables().set(1, angle);
      gauge.cycle();
      const raster::Image& img = gauge.picture();
      double a = angle * M_PI / 180;
      // Pivot pixel (5,3) of the bitmap on design pixel (60,40); tip 34 pixels on.
      double px = 60.5 * sx, py = 40.5 * sy;
      double tx = px + 34 * std::cos(a) * sx, ty = py + 34 * std::sin(a) * sy;
      double ux = tx - px, uy = ty - py, norm = std::hypot(ux, uy);
      auto [bx, by] = needle_tip(img, px, py, ux / norm, uy / norm, tx, ty);
      EXPECT_LE(std::hypot(bx - tx, by - ty), 1.5);
    }
  }
}

// A bitmap the module does not hold is drawn as nothing and reported once,
// though install asks for the root's twice (the size, then the element) and
// every frame plots it again.
TEST(Render, AMissingBitmapIsOneProblem) {
  const struct {
    const char* module;
    const char* problem;  // after the module's path
  } rows[] = {
      {"fixture_plain", ": no bitmap resource 4096 (0x1000)"},
      {"lint_mask", ": no bitmap resource 1795 (0x703)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.module);
    host::Host host;
    const std::string path = std::string(GAUGESET_FIXTURE_DIR "/") + r.module + ".so";
    host::Gauge& gauge = host.place(host.load(path));
    for (int i = 0; i < 3; ++i) gauge.cycle();
    EXPECT_EQ(gauge.problems(), std::vector<std::string>{path + r.problem});
  }
}

}  // namespace
