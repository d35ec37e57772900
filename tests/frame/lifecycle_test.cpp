// The standard routines make exactly the service calls of the routine table, in
// order, for gauges with and without a mouse list and standalone variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"
#include "host/services.h"

namespace {

// Turns a call log into plain strings, so two logs compare and print as whole vectors. A nonzero
// number is appended after a colon, so element_list_install with 5 becomes
// "element_list_install:5"; with zero the bare name stays.
std::vector<std::string> names(const std::vector<host::ServiceCall>& calls) {
  std::vector<std::string> out;
  for (auto& c : calls) out.push_back(c.service + (c.number ? ":" + std::to_string(c.number) : ""));
  return out;
}

struct LifecycleCase {
  const char* module;
  std::vector<std::string> install;     // install + initialize
  std::vector<std::string> cycle;       // update, generate, draw, query
  std::vector<std::string> kill;
};

// Shared by all four rows, since a mouse list or variables add calls only around install and kill.
// It must stay above kCases, which copies it during start-up.
const std::vector<std::string> kCycle = {"element_list_update", "element_list_generate",
                                         "element_list_plot", "element_list_query"};

// The 5 is the install_arg the test passes to place, and 7 and 8 are the tokens of the fixture's
// variables. The mouse calls fall between installing and initializing the elements, and variables
// come last.
const LifecycleCase kCases[] = {
    {"fixture_plain",
     {"element_list_install:5", "element_list_initialize"},
     kCycle,
     {"element_list_kill"}},
    {"fixture_mouse",
     {"element_list_install:5", "mouse_list_install", "mouse_list_register", "element_list_initialize"},
     kCycle,
     {"mouse_list_unregister", "element_list_kill"}},
    {"fixture_vars",
     {"element_list_install:5", "element_list_initialize", "initialize_var:7", "initialize_var:8"},
     kCycle,
     {"element_list_kill"}},
    {"fixture_mouse_vars",
     {"element_list_install:5", "mouse_list_install", "mouse_list_register", "element_list_initialize",
      "initialize_var:7", "initialize_var:8"},
     kCycle,
     {"mouse_list_unregister", "element_list_kill"}},
};

TEST(Lifecycle, RoutinesMakeTheirServiceCallsInOrder) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.module);
    host::Host host;
    // Must be on before place, which itself runs install and initialize; the first comparison
    // reads those calls.
    host.log_services = true;
    host::Module& module = host.load(std::string(GAUGESET_FIXTURE_DIR "/") + c.module + ".so");
    host::Gauge& gauge = host.place(module, {.install_arg = 5});
    EXPECT_EQ(names(host.service_log()), c.install);
    host.service_log().clear();
    gauge.update();
    gauge.generate();
    gauge.draw();
    gauge.query();
    EXPECT_EQ(names(host.service_log()), c.cycle);
    host.service_log().clear();
    host.remove(gauge);
    EXPECT_EQ(names(host.service_log()), c.kill);
  }
}

TEST(Lifecycle, MouseListGetsTheRootImageInfoAttachedByInstall) {
  host::Host host;
  host.log_services = true;
  host::Module& module = host.load(GAUGESET_FIXTURE_DIR "/fixture_mouse.so");
  host::Gauge& gauge = host.place(module);
  // The cast holds because this fixture is built with a StaticElement root.
  auto* root = reinterpret_cast<StaticElement*>(gauge.root());
  ASSERT_NE(root->image, nullptr);
  const host::ServiceCall* mouse_install = nullptr;
  // The pointer found here points into the log, so it is used before remove makes further logged
  // calls.
  for (auto& c : host.service_log())
    if (c.service == "mouse_list_install") mouse_install = &c;
  ASSERT_NE(mouse_install, nullptr);
  // Compares addresses, not widths: the mouse list must receive the field inside the very image
  // that install attached to the root.
  EXPECT_EQ(mouse_install->second_arg, &root->image->width);
  host.remove(gauge);
  EXPECT_EQ(root->image, nullptr) << "kill gives back what install attached";
}

TEST(Lifecycle, StandaloneVariablesAreBoundAndElementsFollowTheTreeOrder) {
  host::Host host;
  // Set before place, so the value is already there when initialize binds the variable with token
  // 7.
  host.variables().set(7, 1.5);
  host.log_services = true;
  host::Module& module = host.load(GAUGESET_FIXTURE_DIR "/fixture_vars.so");
  host.place(module);
  int initialized = 0;
  for (auto& c : host.service_log()) {
    if (c.service != "initialize_var") continue;
    auto* var = static_cast<const ModuleVar*>(c.first_arg);
    if (var->token == 7) {
      EXPECT_DOUBLE_EQ(var->value.number, 1.5);
    }
    ++initialized;
  }
  // The value check sits inside a condition, so without this count a log with no initialize_var
  // call would pass.
  EXPECT_EQ(initialized, 2);
}

// Every service call re-reads the table address: a replaced table is followed.
int replaced_updates = 0;
void GAUGE_API counting_update(ElementHeader*) { ++replaced_updates; }

TEST(Lifecycle, ReplacedServiceTableIsFollowedAtTheNextCall) {
  host::Host host;
  host::Module& module = host.load(GAUGESET_FIXTURE_DIR "/fixture_plain.so");
  host::Gauge& gauge = host.place(module);
  PanelServices* original = module.import_table()->panels.table;
  // A full copy keeps the other entries working while one is swapped.
  PanelServices replacement = *original;
  replacement.element_list_update = &counting_update;
  module.import_table()->panels.table = &replacement;
  replaced_updates = 0;
  gauge.update();
  gauge.update();
  EXPECT_EQ(replaced_updates, 2);
  // The replacement is a local destroyed before the host, so the module must not be left pointing
  // at it. The third update then leaves the count at 2.
  module.import_table()->panels.table = original;
  gauge.update();
  EXPECT_EQ(replaced_updates, 2);
}

TEST(Lifecycle, EveryServiceSlotIsServedOrReported) {
  host::Host host;
  host::Module& module = host.load(GAUGESET_FIXTURE_DIR "/fixture_plain.so");
  // Views the table as an array of function pointers, so each entry can be checked by index.
  auto** slots = reinterpret_cast<void (**)()>(module.import_table()->panels.table);
  for (unsigned i = 0; i < kServiceTableSize; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(slots[i], nullptr);
  }
  // An entry no module calls, called from module code running for this host:
  // logged and ignored.
  host::Host::Scope scope(host);
  slots[3]();
  ASSERT_EQ(host.unserved_calls().size(), 1u);
  EXPECT_NE(host.unserved_calls()[0].find("entry 3"), std::string::npos);
}

TEST(Lifecycle, RoutinesOutsideInstallAndKillAreNotCalled) {
  host::Host host;
  host.log_services = true;
  host::Module& module = host.load(GAUGESET_FIXTURE_DIR "/fixture_plain.so");
  host::Gauge& gauge = host.place(module);
  // Calls kill directly instead of removing the gauge from the host, so the object is still there
  // for the calls below.
  gauge.kill();
  host.service_log().clear();
  gauge.update();
  gauge.draw();
  gauge.kill();
  EXPECT_TRUE(host.service_log().empty());
}

}  // namespace
