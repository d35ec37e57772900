// The three indicators as the host loads them: names, sizes, the standalone
// variables in their order, the shared failure list and the empty mouse lists.
#include <vector>

#include "rmi_fixture.h"

namespace {

using rmi_test::PlacedGauge;

struct ModuleRow {
  const char* module;
  int width, height;
  std::vector<uint32_t> variables;  // tokens initialised, in order
  size_t element_count;
};

// The rows can be checked against each other: rmivordme has the three variables of rmivor followed
// by 31 and 35, one for each of its two extra elements, hence 9 against 7. The empty list of
// rmiadf means that no initialize_var call is expected at all.
const ModuleRow kModules[] = {
    {"rmivor", 300, 300, {81, 46, 55}, 7},
    {"rmivordme", 227, 278, {81, 46, 55, 31, 35}, 9},
    {"rmiadf", 300, 300, {}, 4},
};

TEST(RmiRecords, HeaderSizeAndVariablesInOrder) {
  for (const ModuleRow& row : kModules) {
    SCOPED_TRACE(row.module);
    host::Host host;
    // Logging has to be on before the module is loaded and placed, because the calls compared
    // below are made during those two steps.
    host.log_services = true;
    host::Module& module = host.load(rmi_test::module_path(row.module));
    host::Gauge& gauge = host.place(module);
    EXPECT_EQ(module.gauge_name(), row.module);
    EXPECT_EQ(module.gauge()->version, 0x262u);
    EXPECT_EQ(module.gauge()->design_width, 160u);
    EXPECT_EQ(gauge.root_width(), row.width);
    EXPECT_EQ(gauge.root_height(), row.height);
    EXPECT_TRUE(gauge.problems().empty());

    std::vector<std::string> calls;
    std::vector<uint32_t> variables;
    for (const host::ServiceCall& call : host.service_log()) {
      calls.push_back(call.service);
      if (call.service == "initialize_var") variables.push_back(call.number);
    }
    EXPECT_EQ(variables, row.variables);
    std::vector<std::string> expected = {"element_list_install", "mouse_list_install",
                                         "mouse_list_register", "element_list_initialize"};
    // One initialize_var is expected per variable, after the four list calls: 4 + 5 = 9 calls for
    // rmivordme and just 4 for rmiadf.
    expected.insert(expected.end(), row.variables.size(), "initialize_var");
    EXPECT_EQ(calls, expected);

    host.log_services = true;
    // The log still holds the calls of loading and placing; without clearing it they would stand
    // before the two calls that removal makes.
    host.service_log().clear();
    host.remove(gauge);
    std::vector<std::string> kill_calls;
    for (const host::ServiceCall& call : host.service_log()) kill_calls.push_back(call.service);
    EXPECT_EQ(kill_calls, (std::vector<std::string>{"mouse_list_unregister", "element_list_kill"}));
  }
}

TEST(RmiRecords, TreeFailuresAndMouseList) {
  for (const ModuleRow& row : kModules) {
    SCOPED_TRACE(row.module);
    PlacedGauge g{row.module};
    ASSERT_EQ(g.elements.size(), row.element_count);
    // Card, needles and readouts share one list: keys 1, 11, 16 with action 0.
    const FailureRecord* shared = g.element(1)->failures;
    // The list is read through this pointer next, so a null one has to end the test here.
    ASSERT_NE(shared, nullptr);
    const uint32_t keys[] = {1, 11, 16, 0};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(shared[i].key, keys[i]);
      EXPECT_EQ(shared[i].action, 0u);
      EXPECT_EQ(shared[i].reserved, 0u);
    }
    for (ElementHeader* e : g.elements) {
      const bool fails = e->kind == kElementSprite || e->kind == kElementNeedle || e->kind == kElementString;
      // Addresses are compared, not contents: an element with an equal list of its own would fail.
      // Static elements, such as the flags, must have no list.
      EXPECT_EQ(e->failures, fails ? shared : nullptr) << "element kind " << e->kind << " bitmap " << e->bitmap;
      EXPECT_EQ(e->gauge, g.module.gauge());
    }
    const MouseRect* list = g.gauge.mouse().list();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0].kind, uint32_t(kMouseParent));
    EXPECT_EQ(list[0].cursor, -1);
    EXPECT_EQ(list[0].help_id, 0u);
    EXPECT_EQ(list[1].kind, uint32_t(kMouseEnd));
    EXPECT_EQ(list[2].kind, uint32_t(kMouseTerminator));
  }
}

}  // namespace
