// The variable contract of every shipped module, the token table that names
// what it reads, `info` and `info --tokens` on the command line, and the
// warnings about a token set or a failure key that no loaded gauge uses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "host/contract.h"
#include "host/token_names.h"

namespace fs = std::filesystem;

namespace {

// A folder of this test's own: ctest runs the tests of a program at once.
fs::path scratch() {
  return fs::path(GAUGESET_BINARY_DIR "/scratch") / (std::string("contract_cli_") + testing::UnitTest::GetInstance()->current_test_info()->name());
}

std::string shipped(const std::string& name) { return std::string(GAUGESET_MODULE_DIR) + "/" + name + ".so"; }

struct Expected {
  const char* module;
  std::vector<uint32_t> tokens;  // in the contract's order
  std::vector<uint32_t> fired;
  std::vector<uint32_t> area_events;
};

const Expected kContracts[] = {
    {"hydpress", {150}, {}, {}},
    {"rmivor", {81, 59, 25, 46, 55}, {}, {}},
    {"rmivordme", {81, 59, 25, 31, 35, 46, 55}, {}, {}},
    {"rmiadf", {81, 39}, {}, {}},
    {"altalert", {74, 109}, {}, {}},
    {"fuelqty", {303, 304, 305}, {}, {}},
    {"surfaceind", {327, 326, 315, 312, 310, 319}, {}, {}},
    {"yoketoggle", {}, {}, {65908}},
    {"enginestart", {10, 753, 625, 644}, {65929, 65935}, {}},
    {"throttlequad", {128, 163}, {}, {}},
};

TEST(Contract, EveryShippedModuleReadsAndFiresWhatItsRecordsAndRunShow) {
  for (const Expected& e : kContracts) {
    SCOPED_TRACE(e.module);
    host::Contract c = host::probe_contract(shipped(e.module));
    std::vector<uint32_t> tokens, fired;
    for (const host::TokenUse& t : c.tokens) tokens.push_back(t.token);
    for (const host::FiredEvent& f : c.events) fired.push_back(f.id);
    EXPECT_EQ(tokens, e.tokens);
    EXPECT_EQ(fired, e.fired);
    EXPECT_EQ(c.area_events, e.area_events);
  }
}

TEST(Contract, SaysHowEachTokenIsRead) {
  host::Contract c = host::probe_contract(shipped("rmivor"));
  std::map<uint32_t, std::vector<std::string>> by;
  for (const host::TokenUse& t : c.tokens) by[t.token] = t.read_by;
  EXPECT_EQ(by[81], (std::vector<std::string>{"root/0 rotation", "initialize_var", "lookup_var"}));
  EXPECT_EQ(by[59], (std::vector<std::string>{"root/0/0 source"}));
  EXPECT_EQ(by[25], (std::vector<std::string>{"root/0/0/0 source"}));
  EXPECT_EQ(by[55], (std::vector<std::string>{"initialize_var", "lookup_var"}));

  host::Contract start = host::probe_contract(shipped("enginestart"), 4);
  ASSERT_EQ(start.events.size(), 2u);
  EXPECT_EQ(start.events[0].count, 4);
  EXPECT_EQ(start.events[0].values, std::set<uint32_t>{0});
}

// The table names every token a shipped gauge reads and every event one fires.
TEST(Contract, TheTokenTableCoversWhatTheGaugesUse) {
  for (const Expected& e : kContracts) {
    for (uint32_t t : e.tokens) EXPECT_NE(host::token_info(t), nullptr) << e.module << " token " << t;
    for (uint32_t id : e.fired) EXPECT_NE(host::key_event_info(id), nullptr) << e.module << " event " << id;
  }
  for (uint32_t id : {65820u, 65821u, 65908u, 65536u, 66300u, 66301u}) EXPECT_NE(host::key_event_info(id), nullptr);
  const host::TokenInfo* flags = host::token_info(55);
  ASSERT_NE(flags, nullptr);
  EXPECT_TRUE(flags->flag_word);
  EXPECT_EQ(host::token_info(1500), nullptr);
}

struct CommandRun {
  int code = -1;
  std::string out, err;
};

CommandRun gaugehost(const std::string& args) {
  fs::path dir = scratch();
  fs::create_directories(dir);
  std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
  int status = std::system(("cd " + dir.string() + " && " + GAUGEHOST + " " + args + " >" + out + " 2>" + err).c_str());
  CommandRun r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::stringstream so, se;
  so << std::ifstream(out).rdbuf();
  se << std::ifstream(err).rdbuf();
  r.out = so.str();
  r.err = se.str();
  return r;
}

fs::path write(const std::string& name, const std::string& text) {
  fs::path p = scratch() / name;
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
  return p;
}

TEST(Contract, InfoShowsTokensAndElementPaths) {
  CommandRun tokens = gaugehost("info --tokens rmivor");
  EXPECT_EQ(tokens.code, 0);
  for (const char* line : {"\n    81  heading", "\n    59  VOR 1", "\n    25  VOR 2 bearing", "\n    46  VOR 2 flag word",
                           "\n    55  VOR 1 flag word"})
    EXPECT_NE(tokens.out.find(line), std::string::npos) << line << " in\n" << tokens.out;

  CommandRun json = gaugehost("info --tokens enginestart --json");
  ASSERT_EQ(json.code, 0);
  nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["tokens"].size(), 4u);
  EXPECT_EQ(j["events"][0]["name"], "kEventStarter1Off");
  EXPECT_EQ(j["tokens"][1]["name"], "panel power");

  CommandRun info = gaugehost("info rmivor");
  EXPECT_NE(info.out.find("\n        root/0/0  needle 0x4000 at (150,150)  flags 0x7  token 59\n"), std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("root/0  sprite 0x3000 at (0,0)  flags 0x5  rotation token 81"), std::string::npos);
}

// A module whose path is not UTF-8 (a Latin-1 folder name): the JSON of info,
// info --tokens and lint holds it with U+FFFD for the odd byte instead of the
// command failing without its output.
TEST(Contract, JsonOutputOfAPathThatIsNotUtf8) {
  fs::create_directories(scratch());
  const std::string latin1 = "caf\xE9.so";
  fs::copy_file(shipped("hydpress"), scratch() / latin1, fs::copy_options::overwrite_existing);
  for (const char* command : {"info --json", "info --tokens --json", "lint --json"}) {
    SCOPED_TRACE(command);
    CommandRun r = gaugehost(std::string(command) + " ./" + latin1);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(nlohmann::json::accept(r.out)) << r.out;
    EXPECT_NE(r.out.find("./caf\xEF\xBF\xBD.so"), std::string::npos) << r.out;
  }
}

// A typo in a token or failure number warns once on standard error; the
// picture is still written and the exit code stays 0.
TEST(Contract, UnusedTokensAndFailureKeysWarnOnce) {
  CommandRun render = gaugehost("render hydpress --set 1500=1 --set 1500=2 --set 150=8192 --fail 7 -o h.png");
  EXPECT_EQ(render.code, 0);
  EXPECT_EQ(render.err,
            "gaugehost: warning: --set 1500=1: the gauge does not read token 1500\n"
            "gaugehost: warning: --fail 7: the gauge's failure lists do not hold failure key 7\n");
  EXPECT_TRUE(fs::exists(scratch() / "h.png"));

  CommandRun used = gaugehost("render rmivor --set 55=0x88 --set 81=90 --fail 11 -o r.png");
  EXPECT_EQ(used.code, 0);
  EXPECT_EQ(used.err, "");

  fs::path scn = write("typo.scn", "module hydpress\nset 150 = 4096\nset 15 = 1\nfail 1\nframes 1\n");
  CommandRun play = gaugehost("play " + scn.string());
  EXPECT_EQ(play.code, 0);
  EXPECT_EQ(play.err, "gaugehost: warning: " + scn.string() + ":3: set 15 = 1: the gauge does not read token 15\n"
                      "gaugehost: warning: " + scn.string() + ":4: fail 1: the gauge's failure lists do not hold failure key 1\n");

  fs::path panel = write("typo.panel", "panel \"p\"\nsize 400x300\ngauge hydpress at 0,0\ngauge altalert at 260,0\n"
                                       "set 150=8192\nset 190=1\n");
  // 1000 is the host's own token (the yoke shown), which a recorded session sets: no warning.
  CommandRun headless =
      gaugehost("panel " + panel.string() + " --headless -o panel_out --set 74=3 --set 1090=1 --set 1000=0");
  EXPECT_EQ(headless.code, 0);
  EXPECT_EQ(headless.err, "gaugehost: warning: " + panel.string() + ":6: set 190=1: no loaded gauge reads token 190\n"
                          "gaugehost: warning: --set 1090=1: no loaded gauge reads token 1090\n");
}

}  // namespace
