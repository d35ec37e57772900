// The two distance readouts of rmivordme.
#include <cstring>

#include "rmi_fixture.h"

namespace {

using rmi_test::kInf;
using rmi_test::kNan;
using rmi_test::PlacedGauge;

// One gauge is placed per test and the rows of a loop run on it one after the other, so show()
// sets both variables each time and no row leans on what the row before left.
class Readouts : public ::testing::Test {
 protected:
  // Shows `distance` on one readout (0: token 31, 1: token 35) and a fixed
  // distance on the other; returns the first one's text.
  void show(int readout, double distance, double other) {
    // The two choices mirror each other: readout 1 sends `distance` to token 35 and `other` to
    // token 31. Both are set before the cycle, so one update covers the two readouts.
    g.host.variables().set(readout == 0 ? 31 : 35, distance);
    g.host.variables().set(readout == 0 ? 35 : 31, other);
    g.gauge.cycle();
  }
  std::string text(int readout) const { return g.view(g.dme(readout)).text; }

  PlacedGauge g{"rmivordme"};
};

struct Row {
  const char* name;
  double distance;
  const char* text;
};

// The rows sit at the edges of the format. 0.25 and 10.25 tell rounding away from zero from
// rounding to even, which would give 000.2 and 010.2. 1.45 catches scaling first: 1.45 * 10 comes
// out as exactly 14.5 in doubles and would round up to 001.5.
const Row kRows[] = {
    {"no distance", -1.0, "-----"},
    {"zero", 0.0, "000.0"},
    {"3.46 rounds up", 3.46, "003.5"},
    {"9.96 carries into the units", 9.96, "010.0"},
    {"largest shown", 999.9, "999.9"},
    {"123.4", 123.4, "123.4"},
    {"exact half 0.25 away from zero", 0.25, "000.3"},
    {"exact half 0.75 away from zero", 0.75, "000.8"},
    {"exact half 10.25 away from zero", 10.25, "010.3"},
    {"1.45 is stored just below 1.45", 1.45, "001.4"},
    {"0.05 is stored just above 0.05", 0.05, "000.1"},
    {"just below the last tenth", 999.94, "999.9"},
    {"negative zero", -0.0, "000.0"},
    {"smallest positive", 5e-324, "000.0"},
    {"tiny negative", -1e-9, "-----"},
    {"minus infinity", -kInf, "-----"},
    {"NaN is no distance", kNan, "-----"},
    {"999.95 needs six characters", 999.95, ">999"},
    {"1000", 1000.0, ">999"},
    {"huge", 1e300, ">999"},
    {"infinity", kInf, ">999"},
};

TEST_F(Readouts, DistanceInTenthsOrDashesInBothReadouts) {
  for (int readout : {0, 1}) {
    for (const Row& row : kRows) {
      SCOPED_TRACE(testing::Message() << "readout " << readout + 1 << ": " << row.name);
      show(readout, row.distance, 42.0);
      EXPECT_EQ(text(readout), row.text);
      EXPECT_EQ(text(1 - readout), "042.0") << "the other readout keeps its own distance";
    }
  }
}

TEST_F(Readouts, TextFitsTheBufferAndTheResultIsTheArgument) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    show(0, row.distance, row.distance);
    for (int readout : {0, 1}) {
      const auto* element = reinterpret_cast<const StringElement*>(g.dme(readout));
      const host::ElementState* state = g.gauge.state(g.dme(readout));
      ASSERT_NE(state, nullptr);
      // The capacity counts the terminating zero: 5 characters make a buffer of 6.
      ASSERT_EQ(state->text_capacity, element->char_count + 1);
      EXPECT_LE(std::strlen(element->text), element->char_count);
      EXPECT_FALSE(state->text_unterminated);
      EXPECT_EQ(state->text_overrun, 0u);
      // NaN compares unequal even to itself, so the equality check below is kept to finite
      // distances; the infinities are left out with it.
      if (std::isfinite(row.distance)) {
        // The element's value stays unrounded: for 3.46 the text is 003.5, yet the value is still
        // 3.46.
        EXPECT_EQ(g.value(g.dme(readout)), row.distance);
      }
    }
  }
}

TEST_F(Readouts, RecordsAsDeclared) {
  struct Expect {
    uint32_t token;
    int x;
  };
  // The entries follow the index of dme(): 0 is token 31 at x 20, 1 is token 35 at x 120. The
  // checks outside this table hold for both readouts alike.
  const Expect expect[] = {{31, 20}, {35, 120}};
  for (int i : {0, 1}) {
    SCOPED_TRACE(i + 1);
    const auto* s = reinterpret_cast<const StringElement*>(g.dme(i));
    EXPECT_EQ(s->sources[0].token, expect[i].token);
    EXPECT_EQ(s->sources[1].token, 0u);
    EXPECT_EQ(s->sources[2].token, 0u);
    EXPECT_EQ(s->header.position.x, expect[i].x);
    EXPECT_EQ(s->header.position.y, 40);
    EXPECT_EQ(s->box_width, 93);
    EXPECT_EQ(s->box_height, 30);
    EXPECT_EQ(s->text_colour, 0x00FFFFFFu);
    EXPECT_EQ(s->background_colour, 0u);
    EXPECT_EQ(s->highlight_colour, 0x0000FFFFu);
    EXPECT_STREQ(s->font_face, "Courier New");
    EXPECT_EQ(s->font_weight, 400u);
    EXPECT_EQ(s->char_set, 1u);
    EXPECT_EQ(s->draw_flags, 0x25u);
    EXPECT_EQ(s->char_count, 5u);
    EXPECT_EQ(s->header.image_flags, 0x5u);
  }
}

}  // namespace
