// The host's walk of a gauge's element tree follows no pointer out of the
// module's image: a children list without its null, or an entry that is no
// element of the module, ends the walk there with a fault naming the element
// and the entry, and so does a failure list or calibration table outside the
// module. Such a gauge is refused when it is placed, before any of its
// routines runs, and every command placing it says so in one line (exit 2),
// where the walk used to read through the pointer and crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/describe.h"
#include "host/element_walk.h"
#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"
#include "host/panel/layout.h"
#include "host/panel/panel.h"
#include "tests/support/command_run.h"

namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name) { return std::string(GAUGESET_FIXTURE_DIR) + "/" + name + ".so"; }
std::string shipped(const std::string& name) { return std::string(GAUGESET_MODULE_DIR) + "/" + name + ".so"; }

fs::path scratch() {
  fs::path dir = fs::path(GAUGESET_BINARY_DIR "/scratch") /
                 (std::string("tree_walk_") + testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::create_directories(dir);
  return dir;
}

std::vector<std::string> paths(const host::ElementWalk& walk) {
  std::vector<std::string> out;
  for (const host::ElementPath& p : walk.elements) out.push_back(p.path);
  return out;
}

const std::string kUnterminated =
    "root/0: the children list has no null: entry 2 (0x5A5A5A5A) is not an element of the module";

TEST(TreeWalk, WholeTreesWalkWholeInTreeOrder) {
  host::Module clean(fixture("lint_clean"));
  host::ElementWalk walk = host::walk_elements(clean, *clean.gauge()->element_list);
  EXPECT_FALSE(walk.fault);
  EXPECT_EQ(paths(walk), (std::vector<std::string>{"root", "root/0", "root/0/0", "root/0/1", "root/1", "root/2",
                                                    "root/3"}));
  // Five parents of 250 below the clean fixture's root: the walk takes the
  // first 1024 elements, the 1024th being root/8/11, and is not at fault.
  host::Module large(fixture("lint_large_tree"));
  walk = host::walk_elements(large, *large.gauge()->element_list);
  EXPECT_FALSE(walk.fault);
  ASSERT_EQ(walk.elements.size(), host::kMaxTreeElements);
  EXPECT_EQ(walk.elements.back().path, "root/8/11");
  for (const char* name : {"altalert", "enginestart", "fuelqty", "hydpress", "rmiadf", "rmivor", "rmivordme",
                           "surfaceind", "throttlequad", "yoketoggle"}) {
    SCOPED_TRACE(name);
    host::Module module(shipped(name));
    EXPECT_EQ(host::install_refusal(module), "");
  }
}

// The clean fixture's lists bent in memory, one fault at a time (records are
// writable data): the walk stops at the fault with what it walked before it.
TEST(TreeWalk, APointerOutOfTheModuleEndsTheWalkThere) {
  host::Module module(fixture("lint_clean"));
  ElementHeader* root = *module.gauge()->element_list;
  ElementHeader** root_children = root->children;
  ElementHeader** card_children = root_children[0]->children;
  ElementHeader* needle = card_children[0];
  ElementHeader* marker = card_children[1];
  auto* calibrated = reinterpret_cast<NeedleElement*>(needle);
  FailureRecord* failures = needle->failures;
  NonlinearityPoint* table = calibrated->calibration;
  struct Row {
    const char* name;
    std::function<void()> bend, mend;
    const char* path;
    std::string message;  // the start of it
    std::vector<std::string> walked;
  } rows[] = {
      {"a word where the list's null belongs",
       [&] { card_children[1] = reinterpret_cast<ElementHeader*>(uintptr_t(0x5A5A5A5A)); },
       [&] { card_children[1] = marker; }, "root/0",
       "the children list has no null: entry 1 (0x5A5A5A5A) is not an element of the module",
       {"root", "root/0", "root/0/0"}},
      {"an entry into the middle of a record",
       [&] { card_children[0] = reinterpret_cast<ElementHeader*>(reinterpret_cast<char*>(needle) + 1); },
       [&] { card_children[0] = needle; }, "root/0", "the children list has no null: entry 0 (image+0x",
       {"root", "root/0"}},
      {"a list outside the module", [&] { root->children = reinterpret_cast<ElementHeader**>(uintptr_t(0x10)); },
       [&] { root->children = root_children; }, "root", "the children list lies outside the module (at 0x10)",
       {"root"}},
      {"a failure list outside the module",
       [&] { needle->failures = reinterpret_cast<FailureRecord*>(uintptr_t(0x5A5A5A58)); },
       [&] { needle->failures = failures; }, "root/0/0",
       "the failure list lies outside the module (at 0x5A5A5A58)", {"root", "root/0"}},
      {"a calibration table outside the module",
       [&] { calibrated->calibration = reinterpret_cast<NonlinearityPoint*>(uintptr_t(0x5A5A5A58)); },
       [&] { calibrated->calibration = table; }, "root/0/0",
       "the calibration table of 3 points (at 0x5A5A5A58) is no aligned table within the module", {"root", "root/0"}},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    r.bend();
    host::ElementWalk walk = host::walk_elements(module, root);
    ASSERT_TRUE(walk.fault);
    EXPECT_EQ(walk.fault->path, r.path);
    EXPECT_EQ(walk.fault->message.substr(0, r.message.size()), r.message) << walk.fault->message;
    EXPECT_EQ(paths(walk), r.walked);
    EXPECT_NE(host::install_refusal(module).find(walk.fault->text()), std::string::npos);
    r.mend();
    EXPECT_FALSE(host::walk_elements(module, root).fault) << "mended";
  }
}

// Refused before install: no routine of the gauge ran (the root has no
// ImageInfo attached, the host holds no gauge), and the host places others.
// The misaligned calibration table was read in place (undefined behaviour the
// sanitizers report).
TEST(TreeWalk, AGaugeWhoseTreeCannotBeWalkedIsNotPlaced) {
  host::Host host;
  const struct {
    const char* fixture;
    std::string fault;  // the start of it
  } rows[] = {
      {"lint_children", kUnterminated + "; the gauge cannot be installed (gaugehost lint lists the faults of its "
                                        "records)"},
      {"lint_pointer", "root/0/0: the calibration table of 3 points (at image+0x"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.fixture);
    host::Module& module = host.load(fixture(r.fixture));
    try {
      host.place(module);
      ADD_FAILURE() << "placed";
    } catch (const host::LoadError& e) {
      const std::string said = e.what(), expected = fixture(r.fixture) + ": " + r.fault;
      EXPECT_EQ(said.substr(0, expected.size()), expected) << said;
    }
    EXPECT_EQ(reinterpret_cast<StaticElement*>(*module.gauge()->element_list)->image, nullptr);
    EXPECT_TRUE(host.gauges().empty());
  }
  host::Gauge& clean = host.place(host.load(fixture("lint_clean")));
  clean.cycle();
  EXPECT_EQ(clean.states_in_order().size(), 7u);
}

// A rebuilt module file with such a tree is refused as one the loader
// refuses: the old gauge runs on.
TEST(TreeWalk, APanelKeepsTheOldGaugeForARebuiltFileWithSuchATree) {
  host::panel::PanelOptions options;
  options.module_dir = GAUGESET_MODULE_DIR;
  host::panel::Panel panel(host::panel::parse_layout("panel T\nsize 400x300\ngauge hydpress at 0,0\ngauge " +
                                                         fixture("lint_clean") + " at 200,0\n",
                                                     "t.panel"),
                           options);
  EXPECT_THROW(panel.replace_module(1, fixture("lint_children")), host::LoadError);
  ASSERT_EQ(panel.gauges().size(), 2u);
  EXPECT_EQ(panel.gauges()[1].gauge->module().path(), fixture("lint_clean"));
  panel.frame();
  EXPECT_EQ(panel.gauges()[1].gauge->picture().width, 140);
}

TEST(TreeWalk, EveryCommandPlacingSuchAGaugeSaysWhereInOneLine) {
  const fs::path dir = scratch();
  const std::string bad = fixture("lint_children");
  std::ofstream(dir / "bad.panel") << "panel T\nsize 400x300\ngauge hydpress at 0,0\ngauge " << bad
                                   << " at 200,0\n";
  std::ofstream(dir / "bad.scn") << "module " << bad << "\nframes 1\n";
  const struct {
    const char* name;
    std::string args;
    std::string where;  // what the line starts with before the fault
  } rows[] = {
      {"info", "info " + bad, bad},
      {"info --json", "info --json " + bad, bad},
      {"info --tokens", "info --tokens " + bad, bad},
      {"render", "render " + bad + " -o " + (dir / "x.png").string(), bad},
      {"panel", "panel " + (dir / "bad.panel").string() + " --headless --sound none -o " + (dir / "out").string(),
       (dir / "bad.panel").string() + ":4: " + bad},
      {"play", "play " + (dir / "bad.scn").string() + " -o " + (dir / "play").string(),
       (dir / "bad.scn").string() + ":1: " + bad},
      {"play --fuzz", "play --fuzz 1 --steps 5 " + bad + " -o " + (dir / "fuzz").string(), bad},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CommandRun run = run_command(dir, std::string(GAUGEHOST) + " " + r.args);
    EXPECT_EQ(run.code, 2);
    ASSERT_EQ(run.err.size(), 1u) << (run.err.empty() ? "" : run.err[0]);
    EXPECT_EQ(run.err[0].rfind("gaugehost: " + r.where + ": " + kUnterminated + "; the gauge cannot be installed", 0),
              0u)
        << run.err[0];
    EXPECT_TRUE(run.out.empty()) << run.out[0];
  }
}

}  // namespace
