// gaugehost lint: the fixture gauge with one planted fault per rule shows that
// fault exactly once, every shipped module and the clean fixture show none,
// lint finds the mouse list install hands over and runs none of the module's
// code, and the command line exits 0, 1, 2 or 3, checking every file it is
// given even when the code of one crashes or hangs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/contract.h"
#include "host/describe.h"
#include "host/gauge.h"
#include "host/host.h"
#include "host/lint.h"
#include "host/module.h"
#include "host/panel/layout.h"
#include <map>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

// A folder of this test's own: ctest runs the tests of a program at once.
fs::path scratch() {
  return fs::path(GAUGESET_BINARY_DIR "/scratch") / (std::string("lint_cli_") + testing::UnitTest::GetInstance()->current_test_info()->name());
}

const char* kShipped[] = {"altalert", "enginestart", "fuelqty",    "hydpress",     "rmiadf",
                          "rmivor",   "rmivordme",   "surfaceind", "throttlequad", "yoketoggle"};

std::string shipped(const std::string& name) { return std::string(GAUGESET_MODULE_DIR) + "/" + name + ".so"; }
std::string fixture(const std::string& name) { return std::string(GAUGESET_FIXTURE_DIR) + "/" + name + ".so"; }

std::string describe(const std::vector<host::lint::Finding>& found) {
  std::string s;
  for (const auto& f : found) s += "\n  " + f.where + ": " + f.message + " [" + f.rule + "]";
  return s.empty() ? " none" : s;
}

TEST(Lint, EachPlantedFaultShowsOnce) {
  struct Row {
    const char* module;
    const char* where;
    const char* rule;
    const char* says;
  } rows[] = {
      {"lint_pointer", "root/0/0", "pointer", "calibration table of 3 points (at image+0x"},
      {"lint_tree", "root/0/2", "tree", "root/0/1 is reached again"},
      {"lint_large_tree", "root/8/12", "tree", "more than the 1024 elements the host walks"},
      {"lint_children", "root/0", "unterminated", "entry 2"},
      {"lint_mouse_unterminated", "mouse/3", "unterminated", "has kind 7"},
      {"lint_kind", "root/0/1", "kind", "element kind 5"},
      {"lint_flags", "root/0/0", "flags", "(0x80000000)"},
      {"lint_bitmap", "root/1", "bitmap", "bitmap 0x800 is not in the module"},
      {"lint_mask", "root/0", "bitmap", "sprite mask (bitmap + 3) 0x703"},
      {"lint_icon_frame", "root/2", "bitmap", "icon frame 2 0x406"},
      {"lint_calibration_order", "root/0/0", "calibration", "point 2 (value 2) is not above point 1 (value 3)"},
      {"lint_calibration_one_point", "root/0/0", "calibration", "1 point"},
      {"lint_string_box", "root/3", "string-box", "box 4 x 3 cannot hold 5 characters of \"Courier New\""},
      {"lint_failure_list", "root/0/0", "failure-list", "within 64 records"},
      {"lint_design_width", "header", "design-width", "design width 0"},
      {"lint_mouse_size", "mouse/2", "mouse-size", "(40,0,0,40)"},
      {"lint_mouse_outside", "mouse/2", "mouse-outside", "(120,90,30,20) reaches outside the gauge (140 x 100)"},
      {"lint_mouse_overlap", "mouse/2", "mouse-overlap", "(30,0,40,40) overlaps mouse/1 (0,0,40,40)"},
      {"lint_mouse_event_and_callback", "mouse/2", "mouse-event-and-callback", "key event 65820"},
  };
  std::set<std::string> rules_shown;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.module);
    host::Module module(fixture(r.module));
    std::vector<host::lint::Finding> found = host::lint::check(module);
    ASSERT_EQ(found.size(), 1u) << "findings:" << describe(found);
    EXPECT_EQ(found[0].where, r.where);
    EXPECT_EQ(found[0].rule, r.rule);
    EXPECT_NE(found[0].message.find(r.says), std::string::npos) << found[0].message;
    rules_shown.insert(r.rule);
  }
  for (const host::lint::Rule& rule : host::lint::rules())
    EXPECT_TRUE(rules_shown.count(rule.id)) << "no fixture shows rule " << rule.id;
}

TEST(Lint, ShippedModulesAndTheCleanFixtureAreClean) {
  std::vector<std::string> paths = {fixture("lint_clean")};
  for (const char* name : kShipped) paths.push_back(shipped(name));
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    host::Module module(path);
    std::vector<host::lint::Finding> found = host::lint::check(module);
    EXPECT_TRUE(found.empty()) << "findings:" << describe(found);
  }
}

// A panel placing a gauge without a size shows it at its design width, the
// height following the root's aspect, up to the panel's largest side: lint
// finds a design width only outside that. The clean fixture's root is 140 x 100.
TEST(Lint, TheDesignWidthRuleTakesWhatAPanelShows) {
  constexpr uint32_t kSide = host::panel::kMaxPanelSide;
  const struct {
    uint32_t width;
    const char* finding;  // null: none
  } rows[] = {
      {140, nullptr},
      {1, nullptr},
      {4097, nullptr},
      {kSide, nullptr},  // 16384 x 11703
      {0, "design width 0: a panel placing the gauge without a size cannot use it"},
      {kSide + 1, "design width 16385 is wider than a panel shows (16384)"},
      {0xFFFFFFFF, "design width 4294967295 is wider than a panel shows (16384)"},
  };
  host::Module module(fixture("lint_clean"));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.width);
    module.gauge()->design_width = r.width;
    std::vector<host::lint::Finding> found = host::lint::check(module);
    if (!r.finding) {
      EXPECT_TRUE(found.empty()) << "findings:" << describe(found);
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << "findings:" << describe(found);
    EXPECT_EQ(found[0].where, "header");
    EXPECT_EQ(found[0].rule, "design-width");
    EXPECT_EQ(found[0].message, r.finding);
  }
}

// The list lint reads from the module's data is the one the install routine
// hands to the host, and a gauge without a list shows none.
TEST(Lint, FindsTheMouseListInstallHandsOver) {
  std::vector<std::string> paths = {fixture("lint_clean"), fixture("lint_mouse_unterminated")};
  for (const char* name : kShipped) paths.push_back(shipped(name));
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    host::Host host;
    host::Module& module = host.load(path);
    std::vector<const MouseRect*> found = host::lint::mouse_lists(module);
    host::Gauge& gauge = host.place(module);
    if (!gauge.mouse().list()) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], gauge.mouse().list());
  }
}

// info lists the mouse records the host reads: to the end record and the
// terminator after it, or to the first record that is none of the list's (the
// unterminated fixture's fourth), and never what lies past them.
TEST(Lint, InfoListsTheMouseRecordsTheHostReads) {
  struct Row {
    std::string path;
    std::vector<std::string> kinds;
  } rows[] = {
      {shipped("yoketoggle"), {"parent", "child", "end", "terminator"}},
      {fixture("lint_clean"), {"parent", "child", "child", "end", "terminator"}},
      {fixture("lint_mouse_unterminated"), {"parent", "child", "child", "unknown"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    host::Host host;
    host::Module& module = host.load(r.path);
    host::Gauge& gauge = host.place(module);
    nlohmann::json info = host::describe(module, &gauge);
    std::vector<std::string> kinds;
    for (const auto& record : info["mouse"]) kinds.push_back(record["kind"]);
    EXPECT_EQ(kinds, r.kinds);
  }
}

// Nothing of the module runs: its records keep every host field at 0 and its
// import table stays empty, as no install, initialize or module_init ran.
TEST(Lint, RunsNoneOfTheModulesCode) {
  for (const char* name : {"hydpress", "rmivordme", "enginestart"}) {
    SCOPED_TRACE(name);
    host::Module module(shipped(name));
    EXPECT_TRUE(host::lint::check(module).empty());
    EXPECT_EQ(module.import_table()->panels.table, nullptr);
    auto* root = reinterpret_cast<StaticElement*>(*module.gauge()->element_list);
    EXPECT_EQ(root->image, nullptr) << "element_list_install would have attached the root's ImageInfo";
  }
}

// A module's own text (its gauge name, a string's font face) is printed with
// its control characters escaped, as a scenario prints a gauge's text: never
// handed raw to the terminal. The records are writable data, bent here.
TEST(Lint, AModulesTextIsPrintedEscaped) {
  host::Host host;
  host::Module& module = host.load(fixture("lint_clean"));
  const char* name = module.gauge()->name;
  module.gauge()->name = "lint\x1B[2Jfixture";
  host::Gauge& gauge = host.place(module);
  EXPECT_NE(host::describe_text(host::describe(module, &gauge)).find("gauge \"lint\\x1B[2Jfixture\""),
            std::string::npos);
  host::Contract contract;
  contract.gauge = module.gauge_name();
  EXPECT_NE(host::contract_text(contract).find("gauge \"lint\\x1B[2Jfixture\""), std::string::npos);
  EXPECT_EQ(module.gauge_name(), "lint\x1B[2Jfixture") << "kept as the module holds it, to compare";
  module.gauge()->name = name;

  auto* text = reinterpret_cast<StringElement*>(gauge.root()->children[3]);
  StringElement kept = *text;
  std::memcpy(text->font_face, "Cour\x07ier", sizeof "Cour\x07ier");
  text->box_width = 4;
  text->box_height = 3;
  std::vector<host::lint::Finding> found = host::lint::check(module);
  *text = kept;
  ASSERT_EQ(found.size(), 1u) << "findings:" << describe(found);
  EXPECT_NE(found[0].message.find("characters of \"Cour\\x07ier\""), std::string::npos) << found[0].message;
}

struct CommandRun {
  int code = -1;
  std::string out, err;
};

CommandRun gaugehost(const std::string& args) {
  fs::path dir = scratch();
  fs::create_directories(dir);
  std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
  int status = std::system((std::string(GAUGEHOST) + " " + args + " >" + out + " 2>" + err).c_str());
  CommandRun r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream o(out), e(err);
  std::stringstream so, se;
  so << o.rdbuf();
  se << e.rdbuf();
  r.out = so.str();
  r.err = se.str();
  return r;
}

TEST(Lint, CommandLineExitCodesAndLines) {
  CommandRun clean = gaugehost("lint hydpress rmivor " + fixture("lint_clean"));
  EXPECT_EQ(clean.code, 0);
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.err, "");

  CommandRun found = gaugehost("lint " + fixture("lint_mouse_overlap") + " " + fixture("lint_mask"));
  EXPECT_EQ(found.code, 1);
  EXPECT_EQ(found.out, fixture("lint_mouse_overlap") +
                           ": mouse/2: box (30,0,40,40) overlaps mouse/1 (0,0,40,40) [mouse-overlap]\n" +
                           fixture("lint_mask") +
                           ": root/0: sprite mask (bitmap + 3) 0x703 is not in the module [bitmap]\n");

  fs::path bad = scratch() / "lint_not_a_module.so";
  fs::create_directories(bad.parent_path());
  std::ofstream(bad) << "not a module";
  CommandRun refused = gaugehost("lint " + bad.string() + " " + fixture("lint_mask"));
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
  EXPECT_NE(refused.err.find(bad.string() + ": not a loadable module"), std::string::npos) << refused.err;
  EXPECT_NE(refused.out.find("0x703"), std::string::npos) << "the other file is still checked";
}

// A module whose code crashes or hangs when it is opened or closed is named
// with what happened, and lint goes on with the next files (the supervisor starts it
// again in a new child): their findings are all printed, in text and in JSON,
// and the exit code is 3. However many fail, no restart limit stops it.
TEST(Lint, AModuleWhoseCodeFailsIsNamedAndTheNextFilesAreChecked) {
  struct Case {
    const char* fixture;
    const char* what;  // what the message says happened
    bool checked;      // failed once checked, as it was closed: its finding (the mask's) is printed too
  } cases[] = {
      {"misbehaving_loading", "crashed (SIGSEGV) in loading", false},
      {"misbehaving_loading_hang", "did not return within 1 s in loading", false},
      {"lint_mask_unloading", "crashed (SIGSEGV) in unloading", true},
  };
  const std::string mask = fixture("lint_mask"), overlap = fixture("lint_mouse_overlap");
  const std::string mask_finding = ": root/0: sprite mask (bitmap + 3) 0x703 is not in the module [bitmap]\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string failing = fixture(c.fixture);
    const std::string files = mask + " " + failing + " " + overlap;
    // The watchdog's limit: a second for the hang; for a crash, long enough
    // for a sanitizer build's report of it on a loaded machine (within a
    // second it was taken for a hang).
    const std::string timeout = std::string(c.fixture).find("hang") != std::string::npos ? "--timeout 1 " : "--timeout 60 ";
    CommandRun text = gaugehost(timeout + "lint " + files);
    EXPECT_EQ(text.code, 3) << text.err;
    // What the supervisor says happened, as the finding says it too. Under
    // ASan a crash is the sanitizer ending the process, which they say instead.
    const std::string named = "gaugehost: module " + failing + " ";
    const size_t at = text.err.find(named);
    ASSERT_NE(at, std::string::npos) << text.err;
    const std::string what = text.err.substr(at + named.size(), text.err.find('\n', at) - at - named.size());
    if (what.find("ended the process") == std::string::npos) {
      EXPECT_EQ(what, c.what);
    }
    EXPECT_EQ(text.out, mask + mask_finding + (c.checked ? failing + mask_finding : "") + failing +
                            ": module: its code " + what + " [module-failed]\n" + overlap +
                            ": mouse/2: box (30,0,40,40) overlaps mouse/1 (0,0,40,40) [mouse-overlap]\n");
    EXPECT_NE(text.err.find("lint goes on with the next module\n"), std::string::npos) << text.err;
    EXPECT_NE(text.err.find("the code of 1 of 3 modules crashed or hung"), std::string::npos) << text.err;

    CommandRun json = gaugehost(timeout + "lint --json " + files);
    EXPECT_EQ(json.code, 3) << json.err;
    const nlohmann::json out = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_TRUE(out.is_array() && out.size() == 3) << json.out;
    EXPECT_EQ(out[0]["file"], mask);
    EXPECT_EQ(out[0]["findings"].size(), 1u);
    EXPECT_EQ(out[1]["file"], failing);
    nlohmann::json found = nlohmann::json::array();
    if (c.checked) found.push_back(out[0]["findings"][0]);
    found.push_back({{"where", "module"}, {"rule", "module-failed"}, {"message", "its code " + what}});
    EXPECT_EQ(out[1]["findings"], found) << json.out;
    EXPECT_EQ(out[2]["file"], overlap);
    EXPECT_EQ(out[2]["findings"].size(), 1u);
    EXPECT_EQ(json.out, out.dump(2) + "\n") << "printed an entry at a time, as the whole array dumps";
  }
  // Every file refused, none failing: an entry each saying so.
  fs::path bad = scratch() / "not_a_module.so";
  fs::create_directories(bad.parent_path());
  std::ofstream(bad) << "not a module";
  CommandRun refused = gaugehost("lint --json " + bad.string());
  EXPECT_EQ(refused.code, 2);
  const nlohmann::json entry = {
      {"file", bad.string()}, {"linted", false}, {"error", bad.string() + ": not a loadable module (not a shared library)"}};
  EXPECT_EQ(nlohmann::json::parse(refused.out, nullptr, false), nlohmann::json::array({entry}))
      << refused.out;
  // More failures than the supervisor restarts a command that does the same again.
  std::string many;
  for (int i = 0; i < 60; ++i) many += fixture("misbehaving_loading") + " ";
  CommandRun all = gaugehost("lint " + many + mask);
  EXPECT_EQ(all.code, 3) << all.err;
  EXPECT_NE(all.out.find("0x703"), std::string::npos) << all.err;
  EXPECT_NE(all.err.find("the code of 60 of 61 modules crashed or hung"), std::string::npos) << all.err;
}

// A file that is not a module has its entry in --json: not linted, and the
// message standard error gives, so that a reader of the array can tell what
// happened to every file given. The exit code and the message stay; among
// files whose code crashes (lint going on in a new child) the entries keep
// their order.
TEST(Lint, AFileThatIsNotAModuleHasAJsonEntrySayingSo) {
  fs::create_directories(scratch() / "folder.so");
  const fs::path text = scratch() / "text.so";
  std::ofstream(text) << "not a module";
  const std::string missing = (scratch() / "missing.so").string(), folder = (scratch() / "folder.so").string();
  const std::string mask = fixture("lint_mask"), crashing = fixture("misbehaving_loading");
  struct Case {
    const char* name;
    std::vector<std::string> files;
    int code;
  } cases[] = {
      {"among modules", {text.string(), mask, folder}, 2},
      {"around a module whose code crashes", {missing, crashing, text.string(), mask}, 3},
  };
  const std::map<std::string, std::string> errors = {
      {text.string(), text.string() + ": not a loadable module (not a shared library)"},
      {folder, folder + ": not a regular file"},
      {missing, missing + ": cannot open the file (no such file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string files;
    for (const std::string& f : c.files) files += f + " ";
    CommandRun run = gaugehost("--timeout 1 lint --json " + files);
    EXPECT_EQ(run.code, c.code) << run.err;
    const nlohmann::json out = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(out.is_array() && out.size() == c.files.size()) << run.out;
    EXPECT_EQ(run.out, out.dump(2) + "\n");
    for (size_t i = 0; i < c.files.size(); ++i) {
      EXPECT_EQ(out[i]["file"], c.files[i]);
      auto error = errors.find(c.files[i]);
      if (error == errors.end()) {
        EXPECT_TRUE(out[i].contains("findings")) << out[i];
        continue;
      }
      EXPECT_EQ(out[i], nlohmann::json({{"file", c.files[i]}, {"linted", false}, {"error", error->second}}));
      EXPECT_NE(run.err.find("gaugehost: " + error->second + "\n"), std::string::npos) << run.err;
    }
  }
}

}  // namespace
