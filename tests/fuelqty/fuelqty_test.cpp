// The fuel quantity readout, loaded from its module file through the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// In the order of the root's children, so readout(i) is driven by kTokens[i];
// EachReadoutShowsItsOwnToken fails if that pairing changes.
constexpr uint32_t kTokens[] = {303, 304, 305};  // readouts 1, 2 and 3

// GoogleTest builds a new fixture for each TEST_F, so each test starts with its own host and a
// freshly placed gauge. The two pointers refer to what host_ returned by reference; the fixture
// never deletes them.
class FuelQty : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = &host_.load(GAUGESET_MODULE_DIR "/fuelqty.so");
    gauge_ = &host_.place(*module_);
  }

  // The view of readout i (0 to 2), the root's children in order.
  host::ElementView readout(int i) const {
    ElementHeader* element = gauge_->root()->children[i];
    // Matched by element address, so the order in which element_values() lists its views does not
    // matter.
    for (const host::ElementView& view : gauge_->element_values())
      if (view.element == element) return view;
    // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // and the test goes on with an empty view.
    ADD_FAILURE() << "no readout " << i + 1;
    return {};
  }

  // Gives all three tokens the same value, then runs a cycle so that the readouts take it up; call
  // readout() after this, not before.
  void show(double value) {
    for (uint32_t token : kTokens) host_.variables().set(token, value);
    gauge_->cycle();
  }

  host::Host host_;
  host::Module* module_ = nullptr;
  host::Gauge* gauge_ = nullptr;
};

TEST_F(FuelQty, WholePoundsInFiveCharacters) {
  struct Row {
    const char* name;
    double value;
    const char* text;
  };
  // The text is the product with 6.6015 cut towards zero: 1000 gives 6601.5 and shows 6601, and
  // 15148 gives 99999.522, which still fits. A minus sign takes one of the five characters, so the
  // lowest number is -9999.
  const Row rows[] = {
      {"empty", 0.0, "    0"},
      {"1000 units", 1000.0, " 6601"},
      {"0.1 units", 0.1, "    0"},
      {"0.2 units", 0.2, "    1"},
      {"-1 unit cut towards zero", -1.0, "   -6"},
      {"largest that fits", 15148.0, "99999"},
      {"-1514.8 units, still fits", -1514.8, "-9999"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    show(row.value);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("readout " + std::to_string(i + 1));
      const host::ElementView view = readout(i);
      EXPECT_EQ(view.text, row.text);
      // Compared exactly, with no tolerance: 0.2 shows 1 while the element's value stays 1.3203.
      EXPECT_EQ(view.value, row.value * 6.6015) << "result is the unrounded product";
    }
  }
}

TEST_F(FuelQty, EachReadoutShowsItsOwnToken) {
  // Three values with three different texts, so swapped tokens cannot pass unnoticed.
  host_.variables().set(303, 1000.0);
  host_.variables().set(304, -1.0);
  host_.variables().set(305, 0.2);
  gauge_->cycle();
  EXPECT_EQ(readout(0).text, " 6601");
  EXPECT_EQ(readout(1).text, "   -6");
  EXPECT_EQ(readout(2).text, "    1");
}

// Products that need six characters peg at the field's ends; no reading shows
// dashes. Each row starts from a normal reading so a stale text would show.
TEST_F(FuelQty, OutOfRangeProductsStayWithinTheField) {
  struct Row {
    const char* name;
    double value;
    const char* text;
  };
  // 15148.1 gives about 100000.18, the first row too wide at the top; -1514.9 gives about
  // -10000.61 at the bottom. The -10000 pounds row expects -9999 whether its product rounds to
  // just above or just below -10000.
  const Row rows[] = {
      {"100000 pounds and more", 15148.1, "99999"},
      {"beyond the 32-bit range", 1e9, "99999"},
      {"huge", 1e300, "99999"},
      {"product overflows to inf", 1e308, "99999"},
      {"+inf", kInf, "99999"},
      {"-10000 pounds", -10000.0 / 6.6015, "-9999"},
      {"-10000 pounds and less", -1514.9, "-9999"},
      {"below the 32-bit range", -1e9, "-9999"},
      {"-inf", -kInf, "-9999"},
      {"NaN", kNan, "-----"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    show(1000.0);
    show(row.value);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("readout " + std::to_string(i + 1));
      EXPECT_EQ(readout(i).text, row.text);
    }
  }
}

TEST_F(FuelQty, MouseListHasNoAreas) {
  ASSERT_TRUE(gauge_->mouse().registered());
  // Parent, end and terminator follow one another directly, with no child entry between them, so
  // the pointer move below must leave hover at -1.
  const MouseRect* list = gauge_->mouse().list();
  EXPECT_EQ(list[0].kind, kMouseParent);
  EXPECT_EQ(list[0].help_id, 0u);
  EXPECT_EQ(list[1].kind, kMouseEnd);
  EXPECT_EQ(list[2].kind, kMouseTerminator);
  gauge_->mouse().move(60, 40);
  EXPECT_EQ(gauge_->mouse().hover().child, -1);
  EXPECT_EQ(gauge_->mouse().hover().help_id, 0u);
}

// Light-grey lettering only in the top 26 rows, each label within its place.
TEST(FuelQtyFace, LetteringInItsRowsAndColumns) {
  host::Module module(GAUGESET_MODULE_DIR "/fuelqty.so");
  raster::IndexedBitmap face;
  std::string error;
  ASSERT_TRUE(module.bitmap(0x1000, face, error)) << error;
  ASSERT_EQ(face.width, 149);
  ASSERT_EQ(face.height, 149);

  struct Box {
    // Starts inverted, so the first add() sets all four sides. A label with no ink keeps top at
    // INT_MAX and fails the top check.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    void add(int x, int y) {
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  };
  Box title, lbs, left_label, right_label;
  std::set<uint32_t> colours;
  for (int y = 0; y < face.height; ++y)
    for (int x = 0; x < face.width; ++x) {
      const uint32_t colour = face.palette.at(face.indexes[size_t(y) * face.width + x]);
      colours.insert(colour);
      if (colour == 0) continue;
      ASSERT_LT(y, 26) << "ink at (" << x << "," << y << ")";
      // Rows 0 to 8, 9 to 16 and 17 to 25 are sorted into bands, and column 45 splits the last
      // one. Stray ink stretches a box: a pixel in row 9 would move the top of LBS from 11 to 9.
      if (y <= 8) title.add(x, y);
      else if (y <= 16) lbs.add(x, y);
      else if (x < 45) left_label.add(x, y);
      else right_label.add(x, y);
    }
  // Equality demands both colours, so a blank face fails as surely as one with blended edge
  // shades.
  EXPECT_EQ(colours, (std::set<uint32_t>{0x000000, 0xD6D6D6}));
  struct Row {
    const char* name;
    Box box;
    int left, top, right, bottom;  // -1: not stated
  };
  // Each row copies its box, so this table has to come after the scan.
  const Row rows[] = {
      {"FUEL QTY", title, 19, 0, 69, 8},
      {"LBS", lbs, 38, 11, 50, 16},
      {"L MAIN", left_label, 7, 20, -1, 25},
      {"R MAIN", right_label, -1, 20, 80, 25},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.left >= 0) {
      EXPECT_EQ(row.box.left, row.left);
    }
    if (row.right >= 0) {
      EXPECT_EQ(row.box.right, row.right);
    }
    EXPECT_EQ(row.box.top, row.top);
    EXPECT_EQ(row.box.bottom, row.bottom);
  }
  // These limits cover the two sides the table leaves at -1. The split at column 45 alone would
  // still let L MAIN reach column 44 or R MAIN start at 45.
  EXPECT_LT(left_label.right, 42) << "L MAIN stays over its readout (columns 2 to 41)";
  EXPECT_GT(right_label.left, 46) << "R MAIN stays over its readout (columns 47 to 86)";
}

}  // namespace
