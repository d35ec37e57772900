// Service calls reach the host and gauge whose records they name, with several
// hosts alive at once: each drives its own gauges, variables and key events.
#include <gtest/gtest.h>

#include <memory>

#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"

namespace {

double first_needle(host::Gauge& gauge) {
  for (const host::ElementView& v : gauge.element_values())
    if (v.element->kind == kElementNeedle) return v.value;
  return -1;
}

double card_rotation(host::Gauge& gauge) {
  for (const host::ElementView& v : gauge.element_values())
    if (v.element->kind == kElementSprite) return v.rotation;
  return -1;
}

TEST(Routing, TwoHostsAliveEachDriveTheirOwnGauges) {
  host::Host first, second;
  host::Gauge& hydraulic = first.place(first.load(GAUGESET_MODULE_DIR "/hydpress.so"));
  host::Gauge& vor = second.place(second.load(GAUGESET_MODULE_DIR "/rmivor.so"));

  first.variables().set(150, 8192);
  hydraulic.cycle();
  EXPECT_DOUBLE_EQ(first_needle(hydraulic), 2.0);
  first.variables().set(150, 16384);  // the newer host must not take the call
  hydraulic.cycle();
  EXPECT_DOUBLE_EQ(first_needle(hydraulic), 4.0);

  // Each host's variables reach only its own gauges.
  first.variables().set(81, 10);
  second.variables().set(81, 90);
  vor.cycle();
  hydraulic.cycle();
  EXPECT_DOUBLE_EQ(card_rotation(vor), 90.0);
  EXPECT_FALSE(hydraulic.picture().empty());
  EXPECT_FALSE(vor.picture().empty());
}

TEST(Routing, KeyEventsGoToTheHostWhoseGaugeFiredThem) {
  auto older = std::make_unique<host::Host>();
  host::Host newer;
  host::Gauge& yoke = older->place(older->load(GAUGESET_MODULE_DIR "/yoketoggle.so"));
  host::Gauge& throttle = newer.place(newer.load(GAUGESET_MODULE_DIR "/throttlequad.so"));

  // A mouse callback's trigger_key_event, from the newer host's gauge.
  throttle.mouse().press(10, 0);
  throttle.mouse().release(10, 0);
  ASSERT_FALSE(newer.key_events().empty());
  EXPECT_EQ(newer.key_events()[0].id, 65820u);
  EXPECT_TRUE(older->key_events().empty());

  // An area's own event, from the older host's gauge.
  newer.clear_key_events();
  yoke.mouse().press(5, 5);
  yoke.mouse().release(5, 5);
  ASSERT_EQ(older->key_events().size(), 1u);
  EXPECT_EQ(older->key_events()[0].id, 65908u);
  EXPECT_TRUE(newer.key_events().empty());

  // The newer host keeps working after the older one is gone.
  older.reset();
  newer.variables().set(128, 16383);
  throttle.cycle();
  throttle.mouse().press(80, 0);
  throttle.mouse().release(80, 0);
  ASSERT_FALSE(newer.key_events().empty());
  EXPECT_EQ(newer.key_events()[0].id, 65821u);
}

TEST(Routing, AModulePlacedInOneHostIsRefusedInAnother) {
  host::Host first, second;
  first.place(first.load(GAUGESET_MODULE_DIR "/hydpress.so"));
  host::Module& again = second.load(GAUGESET_MODULE_DIR "/hydpress.so");
  EXPECT_THROW(second.place(again), host::LoadError);
}

// Module data is writable: a module may write another root into its element
// list cell. Its gauge is routed by the records it was placed with, so removing
// it leaves no route to the removed gauge, and the module can be placed again.
TEST(Routing, ARootWrittenAfterPlacingLeavesNoRouteToTheRemovedGauge) {
  host::Host host;
  host::Module& module = host.load(GAUGESET_MODULE_DIR "/rmivor.so");
  host::Gauge& gauge = host.place(module);
  ElementHeader** cell = module.gauge()->element_list;
  ElementHeader* placed_root = *cell;
  ASSERT_NE(placed_root->children, nullptr);
  ASSERT_EQ(host::Host::gauge_for(placed_root), &gauge);
  *cell = placed_root->children[0];
  host.remove(gauge);
  *cell = placed_root;
  EXPECT_EQ(host::Host::gauge_for(placed_root), nullptr);
  EXPECT_EQ(host::Host::gauge_for(module.gauge()), nullptr);
  host::Gauge& again = host.place(module);
  EXPECT_EQ(host::Host::gauge_for(placed_root), &again);
}

TEST(Routing, ModuleCodeOutsideAnyRoutineReachesNoHost) {
  host::Host host;
  host::Module& module = host.load(GAUGESET_MODULE_DIR "/hydpress.so");
  host.place(module);
  EXPECT_EQ(host::Host::current(), nullptr);
  {
    host::Host::Scope scope(host);
    EXPECT_EQ(host::Host::current(), &host);
  }
  EXPECT_EQ(host::Host::current(), nullptr);
}

}  // namespace
