// The sim model: what key events do to tokens, and what takes frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "host/sim_model.h"

namespace {

using host::SimModel;

// The rows share one host and run in order, so each starts from what the last left. Both yoke rows
// fire the same event with value 0: the first turns the shown token from 1 to 0 and the second
// back to 1, so the event toggles. The last row expects 0 because the second row left token 128
// there.
TEST(SimModel, EventsSetTokens) {
  struct Row {
    const char* name;
    uint32_t event, value, token;
    double expected;
  } rows[] = {
      {"left throttle", 65820, 16383, 128, 16383},
      {"left throttle to idle", 65820, 0, 128, 0},
      {"right throttle", 65821, 8191, 163, 8191},
      {"a lever value read as signed", 65821, 0xFFFFFFFF, 163, -1},
      {"yoke hidden", 65908, 0, SimModel::kYokeShownToken, 0},
      {"yoke shown again", 65908, 0, SimModel::kYokeShownToken, 1},
      {"an unknown event changes nothing", 65536, 7, 128, 0},
  };
  host::Host host;
  SimModel sim;
  sim.attach(host);
  EXPECT_EQ(host.variables().get(SimModel::kYokeShownToken), 1.0) << "the yoke starts shown";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    host.fire_key_event(r.event, r.value);
    EXPECT_EQ(host.variables().get(r.token), r.expected);
  }
}

TEST(SimModel, StartersSpinEnginesUpWhileFiredAndDownAfter) {
  host::Host host;
  SimModel sim;
  sim.attach(host);
  host.variables().set(644, 33.0);  // engine 2 set by hand: the model leaves it alone
  std::vector<double> speeds;
  for (int frame = 0; frame < 35; ++frame) {
    host.fire_key_event(66300, 0);
    host.fire_key_event(65935, 0);
    sim.step();
    speeds.push_back(host.variables().get(625));
  }
  // Each step with the starter fired adds 2: frame 0 gives 2, frame 19 gives 40 and frame 29 gives
  // 60, where it holds.
  EXPECT_EQ(speeds[0], 2.0);
  EXPECT_EQ(speeds[19], 40.0);
  EXPECT_EQ(speeds[29], 60.0) << "up to the starter's speed";
  EXPECT_EQ(speeds[34], 60.0);
  EXPECT_EQ(host.variables().get(644), 33.0);

  host.fire_key_event(65929, 0);  // starter off
  sim.step();
  EXPECT_EQ(host.variables().get(625), 59.0);
  sim.step();  // no starter event: still running down
  EXPECT_EQ(host.variables().get(625), 58.0);
  // Running down takes 1 off per step, so 58 is used up well within 100 steps and the value stops
  // at 0.
  for (int i = 0; i < 100; ++i) sim.step();
  EXPECT_EQ(host.variables().get(625), 0.0);
  EXPECT_EQ(sim.engine(1), SimModel::Spin::Resting);
  host.variables().set(625, 50.0);
  sim.step();
  EXPECT_EQ(host.variables().get(625), 50.0) << "a resting engine keeps a value set by hand";

  // Engine 2 climbs from the 33 set by hand, not from zero: 33 + 2 = 35.
  host.fire_key_event(66301, 0);
  sim.step();
  EXPECT_EQ(host.variables().get(644), 35.0);
}

TEST(SimModel, ChainsAnEarlierHandlerAndDetaches) {
  host::Host host;
  std::vector<uint32_t> seen;
  // This handler has to be in place before attach, which keeps it and goes on calling it.
  host.on_key_event = [&](uint32_t id, uint32_t) { seen.push_back(id); };
  {
    SimModel sim;
    sim.attach(host);
    host.fire_key_event(65820, 100);
    EXPECT_EQ(host.variables().get(128), 100.0);
  }
  host.fire_key_event(65820, 200);  // the model is gone: only the earlier handler
  EXPECT_EQ(host.variables().get(128), 100.0);
  EXPECT_EQ(seen, (std::vector<uint32_t>{65820, 65820}));
}

}  // namespace
