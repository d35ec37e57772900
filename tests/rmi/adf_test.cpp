// The ADF indicator's needle.
#include "rmi_fixture.h"

namespace {

using rmi_test::PlacedGauge;

// The expected value is token 39 minus 90 with no wrapping into one turn: 450 gives 360 and -90
// gives -180.
TEST(Adf, NeedleIsToken39FromTheTopPassedOnUnchanged) {
  struct Row {
    const char* name;
    double token_39;
    double value;
  };
  const Row rows[] = {
      {"straight up", 0.0, -90.0},     {"right", 90.0, 0.0},
      {"down", 180.0, 90.0},           {"left", 270.0, 180.0},
      {"a whole turn on", 450.0, 360.0}, {"negative, left", -90.0, -180.0},
      {"fraction", 12.5, -77.5},
  };
  PlacedGauge g{"rmiadf"};
  // The same rows must hold at both headings, so a needle that mixed token 81 into its value would
  // fail at 90.
  for (double heading : {0.0, 90.0}) {
    g.host.variables().set(81, heading);
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << row.name << ", heading " << heading);
      g.host.variables().set(39, row.token_39);
      g.gauge.cycle();
      EXPECT_EQ(g.value(g.adf_needle()), row.value);
    }
  }
}

TEST(Adf, ReadsNoModuleVariable) {
  PlacedGauge g{"rmiadf"};
  // Logging has to be on before the cycle, because the loop below judges the calls it records.
  g.host.log_services = true;
  g.host.variables().set(39, 30.0);
  g.gauge.cycle();
  for (const host::ServiceCall& call : g.host.service_log()) {
    EXPECT_NE(call.service, "lookup_var");
    EXPECT_NE(call.service, "initialize_var");
  }
}

}  // namespace
