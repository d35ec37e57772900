// The hydraulic gauge through the host: needle values and where the drawn
// needle points.
#include <gtest/gtest.h>

#include <cmath>

#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"

namespace {

// Loads the hydraulic gauge module into a host, sets token 150, runs a cycle, then checks the
// needle both as a number and as drawn pixels. The value test reads the element values; the
// drawing test samples the picture along a ray from the pivot. The other two tests check the
// calibration angles and the records right after placing, with no cycle run. Each test builds its
// own host, so no token value carries over between tests.
const char* kModule = GAUGESET_MODULE_DIR "/hydpress.so";

struct Reading {
  double token_150;
  double needle;
};

TEST(Hydpress, NeedleValueIsTheReadingInDialUnitsClamped) {
  // A dial unit is 4096 tokens, so 2048 gives 0.5 and 16384 reaches the top at 4. Anything beyond
  // either end is held there, infinities included, and NaN reads 0.
  const Reading cases[] = {{0, 0},     {2048, 0.5}, {4096, 1},     {8192, 2}, {12288, 3},
                           {16384, 4}, {16385, 4},  {40000, 4},    {-5, 0},   {NAN, 0},
                           {INFINITY, 4}, {-INFINITY, 0}, {1e300, 4}};
  host::Host host;
  host::Gauge& gauge = host.place(host.load(kModule));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token_150);
    host.variables().set(150, c.token_150);
    gauge.cycle();
    auto views = gauge.element_values();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_DOUBLE_EQ(views[1].value, c.needle);
  }
}

// Angle of the drawn needle, degrees clockwise from straight up.
struct Pointing {
  double token_150;
  double from_up;
};

// The cream pointer's colour is found along the expected direction and not
// 25 degrees to either side of it.
bool cream(uint32_t argb) {
  int a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  // The red-blue gap keeps out white and grey marks: 255, 255, 255 is bright enough but has a gap
  // of 0.
  return a > 200 && r > 170 && g > 150 && b > 90 && r - b > 20;
}

bool cream_along(const raster::Image& picture, double from_up, double scale) {
  double cx = 125.5 * scale, cy = 126.5 * scale;
  double a = from_up * M_PI / 180.0;
  for (double r : {60.0, 70.0, 80.0}) {
    // Picture y grows downwards, hence the minus on the cosine. At scale 1, straight up with r 60
    // lands on pixel (125, 66).
    int x = int(std::floor(cx + r * scale * std::sin(a)));
    int y = int(std::floor(cy - r * scale * std::cos(a)));
    bool found = false;
    // One pixel of slack each way absorbs rounding, but all three radii must hit.
    for (int dy = -1; dy <= 1 && !found; ++dy)
      for (int dx = -1; dx <= 1 && !found; ++dx) found = cream(picture.at(x + dx, y + dy));
    if (!found) return false;
  }
  return true;
}

TEST(Hydpress, DrawnNeedlePointsAtTheCalibratedAngle) {
  // Calibration angles start at pointing right, so add 90 and drop whole turns: 269.44 becomes
  // 359.44, or -0.56.
  const Pointing cases[] = {
      {0, -135.0},        // the 0 mark, lower left
      {4096, -67.78},     // midway to 2
      {8192, -0.56},      // 2, straight up
      {12288, 67.61},     // midway to 4
      {16384, 135.78},    // the 4 mark
  };
  for (double scale : {1.0, 2.0}) {
    host::Host host;
    host::Gauge& gauge = host.place(host.load(kModule), {.width = int(250 * scale)});
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "token " << c.token_150 << " scale " << scale);
      host.variables().set(150, c.token_150);
      gauge.cycle();
      EXPECT_TRUE(cream_along(gauge.picture(), c.from_up, scale));
      EXPECT_FALSE(cream_along(gauge.picture(), c.from_up + 25, scale));
      EXPECT_FALSE(cream_along(gauge.picture(), c.from_up - 25, scale));
    }
  }
}

TEST(Hydpress, CalibrationDegreesAreFilledFromThePixels) {
  host::Host host;
  host::Gauge& gauge = host.place(host.load(kModule));
  auto* needle = reinterpret_cast<NeedleElement*>(gauge.element_values()[1].element);
  ASSERT_EQ(needle->calibration_count, 3u);
  // Clockwise from the drawn direction (pointing right): 135 is lower left.
  EXPECT_NEAR(needle->calibration[0].degrees, 135.0, 0.01);
  EXPECT_NEAR(needle->calibration[1].degrees, 269.44, 0.01);
  // Kept above 360 so the angles rise along the scale; 45.78 would reverse the sweep from 269.44.
  EXPECT_NEAR(needle->calibration[2].degrees, 405.78, 0.01);
}

TEST(Hydpress, RecordsAsLoaded) {
  host::Host host;
  host::Module& module = host.load(kModule);
  host::Gauge& gauge = host.place(module);
  EXPECT_EQ(module.gauge_name(), "hydpress");
  EXPECT_EQ(module.gauge()->design_width, 250u);
  EXPECT_EQ(gauge.shown_width(), 250);
  EXPECT_EQ(gauge.shown_height(), 251);
  auto* dial = reinterpret_cast<StaticElement*>(gauge.root());
  ASSERT_NE(dial->image, nullptr);
  EXPECT_EQ(dial->image->width, 250);
  EXPECT_EQ(dial->image->height, 251);
  ASSERT_NE(gauge.mouse().list(), nullptr);
  EXPECT_EQ(gauge.mouse().list()[0].help_id, 0xA41Bu);
  EXPECT_TRUE(gauge.problems().empty());
}

}  // namespace
