// The bearing needles and warning flags of both VOR indicators.
#include <algorithm>

#include "rmi_fixture.h"

namespace {

using rmi_test::kInf;
using rmi_test::kNan;
using rmi_test::PlacedGauge;

// The test parameter is a module name, and a new indicator is placed for each test, so variables
// set in one test do not reach the next. Within a test the rows share one gauge, which lets them
// check changes from one state to another.
class VorNeedles : public ::testing::TestWithParam<const char*> {
 protected:
  PlacedGauge g{GetParam()};
};

TEST_P(VorNeedles, Needle1FollowsToken59UnlessFlagWord55FlagsIt) {
  struct Row {
    const char* name;
    int32_t flags_55;
    double token_59;
    double value;
    bool flag_shows;
  };
  // An unflagged needle shows token 59 minus 90, so 359.5 gives 269.5; a flagged one shows 0.
  // Flagged and clear rows alternate at first to exercise both transitions. 0x77 and 0x7FFFFF77
  // set neighbouring bits but neither 0x8 nor 0x80, so they must not raise the flag.
  const Row rows[] = {
      {"bit 0x8", 0x8, 123.0, 0.0, true},
      {"clear again, 90 is straight right", 0x77, 90.0, 0.0, false},
      {"bit 0x80", 0x80, 45.0, 0.0, true},
      {"clear, 0 is straight up", 0x77, 0.0, -90.0, false},
      {"both bits", 0x88, 359.5, 0.0, true},
      {"clear, 359.5", 0x77, 359.5, 269.5, false},
      {"no bits at all", 0, 10.25, -79.75, false},
      {"other bits only", 0x7FFFFF77, 200.0, 110.0, false},
      {"every bit", -1, 200.0, 0.0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g.host.variables().set_flags(55, row.flags_55);
    g.host.variables().set(59, row.token_59);
    g.gauge.cycle();
    EXPECT_EQ(g.value(g.needle_1()), row.value);
    EXPECT_EQ(PlacedGauge::shows(g.flag_right()), row.flag_shows);
    EXPECT_EQ(g.view(g.flag_right()).drawn, row.flag_shows);
    EXPECT_EQ(g.flag_right()->image_flags & ~kImageHidden, 0x7u) << "only the hidden bit changes";
  }
}

TEST_P(VorNeedles, Needle2IsTheReciprocalBearingInWholeDegrees) {
  struct Row {
    const char* name;
    double token_25;
    double heading;
    double value;
  };
  // The values equal token 25 / 182 - heading + 450 with the fraction dropped. So 16380 is 90
  // degrees, and 100 gives 450.549, hence 450. The result is not brought back into one turn: 65535
  // / 182 is 360.08, which leads to 810.
  const Row rows[] = {
      {"bearing 0, heading 0", 0, 0.0, 450.0},
      {"bearing 90, heading 90", 16380, 90.0, 450.0},
      {"450.549 truncated", 100, 0.0, 450.0},
      {"90.1 truncated", 0, 359.9, 90.0},
      {"largest bearing, heading 0", 65535, 0.0, 810.0},
      {"bearing 180, heading 270", 32760, 270.0, 360.0},
  };
  g.host.variables().set_flags(46, 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g.host.variables().set(25, row.token_25);
    g.host.variables().set(81, row.heading);
    g.gauge.cycle();
    EXPECT_EQ(g.value(g.needle_2()), row.value);
    EXPECT_FALSE(PlacedGauge::shows(g.flag_left()));
  }
}

TEST_P(VorNeedles, Needle2WithoutAnIntegerBearingIsParkedAndFlagged) {
  struct Row {
    const char* name;
    double token_25;
    double heading;
  };
  // Each row makes the sum NaN, infinite or too large for a 64-bit integer, whose limit is about
  // 9.2e18. Two infinities subtract to NaN.
  const Row rows[] = {
      {"NaN bearing", kNan, 0.0},       {"NaN heading", 100, kNan},
      {"infinite bearing", kInf, 0.0},  {"minus infinite heading", 100, -kInf},
      {"bearing beyond 64 bits", 1e300, 0.0}, {"heading beyond 64 bits", 0, 1e19},
      {"infinities cancelling", kInf, kInf},
  };
  // The flag word stays clear throughout, so a flag that appears can only come from the unusable
  // bearing.
  g.host.variables().set_flags(46, 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A good frame first, so parking shows as a change.
    g.host.variables().set(25, 0);
    g.host.variables().set(81, 0);
    g.gauge.cycle();
    ASSERT_EQ(g.value(g.needle_2()), 450.0);
    ASSERT_FALSE(PlacedGauge::shows(g.flag_left()));

    g.host.variables().set(25, row.token_25);
    g.host.variables().set(81, row.heading);
    g.gauge.cycle();
    EXPECT_EQ(g.value(g.needle_2()), 0.0);
    EXPECT_TRUE(PlacedGauge::shows(g.flag_left()));
  }
}

TEST_P(VorNeedles, FlaggedNeedle2IsParkedWithoutReadingTheHeading) {
  auto heading_lookups = [&] {
    const auto& log = g.host.service_log();
    return std::count_if(log.begin(), log.end(), [](const host::ServiceCall& call) {
      return call.service == "lookup_var" && call.number == 81;
    });
  };
  g.host.log_services = true;
  g.host.variables().set(25, 16380);
  g.host.variables().set(81, 90.0);

  // Shows first that an unflagged cycle does log one lookup of token 81; without that, the zero
  // counts below would prove nothing. The log is cleared before each counted cycle so that earlier
  // lookups do not add up.
  g.host.variables().set_flags(46, 0);
  g.host.service_log().clear();
  g.gauge.cycle();
  EXPECT_EQ(heading_lookups(), 1) << "an unflagged needle reads the heading";

  for (int32_t flags : {0x8, 0x80, 0x88}) {
    SCOPED_TRACE(flags);
    g.host.variables().set_flags(46, flags);
    g.host.service_log().clear();
    g.gauge.cycle();
    EXPECT_EQ(g.value(g.needle_2()), 0.0);
    EXPECT_TRUE(PlacedGauge::shows(g.flag_left()));
    EXPECT_EQ(heading_lookups(), 0);
  }
}

TEST_P(VorNeedles, EachFlagWordGovernsItsOwnNeedle) {
  g.host.variables().set(59, 90.0);
  g.host.variables().set(25, 0);
  g.host.variables().set(81, 0.0);
  // Word 55 goes with needle 1 and the right flag, word 46 with needle 2 and the left flag. Needle
  // 2 at 450 shows that it is still following its bearing, since parked it would be at 0.
  g.host.variables().set_flags(55, 0x88);
  g.host.variables().set_flags(46, 0);
  g.gauge.cycle();
  EXPECT_TRUE(PlacedGauge::shows(g.flag_right()));
  EXPECT_FALSE(PlacedGauge::shows(g.flag_left()));
  EXPECT_EQ(g.value(g.needle_2()), 450.0);

  g.host.variables().set_flags(55, 0);
  g.host.variables().set_flags(46, 0x8);
  g.gauge.cycle();
  EXPECT_FALSE(PlacedGauge::shows(g.flag_right()));
  EXPECT_TRUE(PlacedGauge::shows(g.flag_left()));
  EXPECT_EQ(g.value(g.needle_1()), 0.0);
}

TEST_P(VorNeedles, FlagsStartHiddenAndFollowTheWordAtTheNextCall) {
  EXPECT_FALSE(PlacedGauge::shows(g.flag_left()));
  EXPECT_FALSE(PlacedGauge::shows(g.flag_right()));
  // This is the 0x7 that the needle 1 test expects to stay constant, together with the hidden bit.
  EXPECT_EQ(g.flag_left()->image_flags, 0x40000007u);
  EXPECT_EQ(g.flag_right()->image_flags, 0x40000007u);

  g.host.variables().set_flags(55, 0x8);
  g.host.variables().set_flags(46, 0x80);
  EXPECT_FALSE(PlacedGauge::shows(g.flag_right())) << "not before the callback runs";
  EXPECT_FALSE(PlacedGauge::shows(g.flag_left()));
  // update() alone is enough to bring the flags into line with their words, whereas the draw()
  // further down leaves the old state standing until the next update().
  g.gauge.update();
  EXPECT_TRUE(PlacedGauge::shows(g.flag_right()));
  EXPECT_TRUE(PlacedGauge::shows(g.flag_left()));

  g.host.variables().set_flags(55, 0);
  g.host.variables().set_flags(46, 0);
  g.gauge.draw();
  EXPECT_TRUE(PlacedGauge::shows(g.flag_right())) << "a draw alone changes nothing";
  g.gauge.update();
  EXPECT_FALSE(PlacedGauge::shows(g.flag_right()));
  EXPECT_FALSE(PlacedGauge::shows(g.flag_left()));
}

INSTANTIATE_TEST_SUITE_P(Modules, VorNeedles, ::testing::Values("rmivor", "rmivordme"));

}  // namespace
