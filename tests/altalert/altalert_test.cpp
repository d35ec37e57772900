// The altitude alert light, loaded from its module file through the host.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"

namespace {

// Drives the alert gauge through a host: a test writes two variables, runs a cycle, then reads
// back either the lamp's element value or the drawn picture. The fixture loads the module and
// places one gauge anew for each test, so variables and failures do not carry over from one to the
// next. Two tests work without the fixture: one decodes the module's bitmaps directly, the other
// records the order of service calls over a gauge's life.
constexpr uint32_t kWatched = 74;
constexpr uint32_t kReference = 109;
constexpr uint32_t kRed = 0xFFFF0000, kDarkRed = 0xFF800000, kField = 0xFF131313;

class AltAlert : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = &host_.load(GAUGESET_MODULE_DIR "/altalert.so");
    gauge_ = &host_.place(*module_);
    // The lamp is taken to be the root's first child. If the element tree is reordered, every
    // value check here reads another element.
    lamp_ = gauge_->root()->children[0];
  }

  // Finds the lamp by its address, so the order of the views does not matter. If it is missing the
  // test is marked failed and -1 comes back, which equals neither 0 nor 1.
  double lamp_value() const {
    for (const host::ElementView& view : gauge_->element_values())
      if (view.element == lamp_) return view.value;
    ADD_FAILURE() << "no lamp in the element views";
    return -1;
  }

  // Sets both variables before the single cycle, so the update sees them as a pair. The reference
  // comes first in the arguments, the watched value second.
  double lamp(double reference, double watched) {
    host_.variables().set(kReference, reference);
    host_.variables().set(kWatched, watched);
    gauge_->cycle();
    return lamp_value();
  }

  host::Host host_;
  host::Module* module_ = nullptr;
  host::Gauge* gauge_ = nullptr;
  ElementHeader* lamp_ = nullptr;
};

TEST_F(AltAlert, BandTable) {
  struct Row {
    const char* name;
    double offset;  // V - R
    double lamp;
  };
  // The rows pin two bands of V - R, each open below and closed above: lit for -700 < d <= -100
  // and for 100 < d <= 700. With R = 10000, V = 9900 is lit but V = 10100 is dark.
  const Row rows[] = {
      {"at the reference", 0, 0},       {"400 below", -400, 1},      {"400 above", 400, 1},
      {"100 below", -100, 1},           {"99.5 below", -99.5, 0},    {"100 above", 100, 0},
      {"100.5 above", 100.5, 1},        {"700 above", 700, 1},       {"700.5 above", 700.5, 0},
      {"1000 below", -1000, 0},         {"1000 above", 1000, 0},     {"699.5 below", -699.5, 1},
      {"700 below (open lower edge)", -700, 0},                      {"700.5 below", -700.5, 0},
  };
  // The second reference is negative and fractional, to show that only the difference counts.
  // Halves are exact in a double, so the edge rows compare without rounding.
  for (double reference : {10000.0, -250.5}) {
    for (const Row& row : rows) {
      SCOPED_TRACE("R = " + std::to_string(reference) + ", " + row.name);
      EXPECT_EQ(lamp(reference, reference + row.offset), row.lamp);
    }
  }
}

// The watched value stays at 10400 while only the reference moves, and each change needs its own
// cycle before the lamp is read.
TEST_F(AltAlert, ReferenceChangeTakesEffectAtNextUpdate) {
  EXPECT_EQ(lamp(10000, 10400), 1.0);
  host_.variables().set(kReference, 10400);  // now at the reference
  gauge_->cycle();
  EXPECT_EQ(lamp_value(), 0.0);
  host_.variables().set(kReference, 11000);  // 600 below
  gauge_->cycle();
  EXPECT_EQ(lamp_value(), 1.0);
  host_.variables().set(kReference, 9699.5);  // 700.5 above
  gauge_->cycle();
  EXPECT_EQ(lamp_value(), 0.0);
}

TEST_F(AltAlert, NonFiniteValuesLeaveTheLampDark) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* name;
    double reference, watched;
  };
  // Each row makes V - R either NaN or +inf; with both at +inf the subtraction itself gives NaN.
  const Row rows[] = {
      {"watched NaN", 1000, nan}, {"reference NaN", nan, 1400}, {"watched +inf", 1000, inf},
      {"reference -inf", -inf, 1400}, {"both +inf", inf, inf},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    lamp(0, 400);  // lit first, so a stale value would show
    EXPECT_EQ(lamp(row.reference, row.watched), 0.0);
  }
}

TEST_F(AltAlert, LitFrameCoversTheLampAndDarkFrameDrawsNothing) {
  lamp(5000, 5400);
  const raster::Image& lit = gauge_->picture();
  ASSERT_EQ(lit.width, 51);
  ASSERT_EQ(lit.height, 35);
  // Comparing the set of distinct colours also proves that no pixel of the lit frame is
  // transparent, since all three expected values have alpha 0xFF.
  std::set<uint32_t> colours(lit.pixels.begin(), lit.pixels.end());
  EXPECT_EQ(colours, (std::set<uint32_t>{kRed, kDarkRed, kField}));

  lamp(5000, 5000);
  for (uint32_t pixel : gauge_->picture().pixels) ASSERT_EQ(pixel >> 24, 0u) << "dark lamp drew";
}

TEST_F(AltAlert, FailureKeyOneBlanksTheLamp) {
  // The key goes in before the cycle, and the values are 400 apart, which would otherwise light
  // the lamp.
  host_.failures().insert(1);
  lamp(5000, 5400);
  for (uint32_t pixel : gauge_->picture().pixels) ASSERT_EQ(pixel >> 24, 0u) << "failed lamp drew";
}

TEST(AltAlertBitmaps, FramesHaveTheirColours) {
  host::Module module(GAUGESET_MODULE_DIR "/altalert.so");
  struct Row {
    uint32_t id;
    std::set<uint32_t> colours;  // 0x00RRGGBB
  };
  const Row rows[] = {
      {0x1000, {0x000000}},
      {0x2000, {0x000000}},
      {0x2003, {0xFF0000, 0x800000, 0x131313}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("bitmap " + std::to_string(row.id));
    raster::IndexedBitmap bitmap;
    std::string error;
    ASSERT_TRUE(module.bitmap(row.id, bitmap, error)) << error;
    EXPECT_EQ(bitmap.width, 51);
    EXPECT_EQ(bitmap.height, 35);
    std::set<uint32_t> used;
    // Only palette entries that some pixel uses are collected. An index past the palette makes
    // at() throw and so fails the test.
    for (uint8_t index : bitmap.indexes) used.insert(bitmap.palette.at(index));
    EXPECT_EQ(used, row.colours);
  }
}

TEST(AltAlertFrame, NoMouseCallsAndTheReferenceInitialisedAfterTheElements) {
  host::Host host;
  // Switched on before the module is loaded, so that no call in the gauge's life is missed.
  host.log_services = true;
  host::Module& module = host.load(GAUGESET_MODULE_DIR "/altalert.so");
  EXPECT_EQ(module.gauge_name(), "KWLP_ALTALERT");
  EXPECT_EQ(module.gauge()->design_width, 100u);
  host::Gauge& gauge = host.place(module);
  gauge.cycle();
  // Removal is part of the sequence under test: the kill call is expected last.
  host.remove(gauge);

  std::vector<std::string> calls;
  for (const host::ServiceCall& call : host.service_log()) {
    std::string name = call.service;
    if (name == "initialize_var" || name == "lookup_var") name += " " + std::to_string(call.number);
    calls.push_back(name);
  }
  // The whole log must match, so an extra call fails as surely as a missing one. One cycle
  // accounts for one update, one generate and one plot, with the lookup of 109 between the first
  // two.
  const std::vector<std::string> expected = {
      "element_list_install", "element_list_initialize", "initialize_var 109",
      "element_list_update",  "lookup_var 109",          "element_list_generate",
      "element_list_plot",    "element_list_kill",
  };
  EXPECT_EQ(calls, expected);
}

}  // namespace
