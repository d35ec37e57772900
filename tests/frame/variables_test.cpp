// The variable store and the module variables the host binds: flag words are
// integers in the first four bytes, every other token a double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "host/gauge.h"
#include "host/host.h"

namespace {

TEST(Variables, FlagWordsAreIntegersOtherTokensDoubles) {
  struct Case {
    uint32_t token;
    double set;
    int32_t flags;      // expected first four bytes for flag words
    double number;      // expected double otherwise
  };
  const Case cases[] = {
      {55, 136, 0x88, 0}, {46, 8, 0x8, 0}, {55, 0x77, 0x77, 0}, {55, -1, -1, 0},
      {46, std::nan(""), 0, 0}, {81, 359.9, 0, 359.9}, {150, 4096, 0, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    host::VariableStore store;
    store.set(c.token, c.set);
    VarValue v = store.raw(c.token);
    if (host::VariableStore::is_flag_word(c.token))
      EXPECT_EQ(v.flags, c.flags);
    else
      EXPECT_DOUBLE_EQ(v.number, c.number);
  }
}

// One rule for a flag word's value: 32-bit words, read back unsigned.
TEST(Variables, FlagWordRule) {
  const struct {
    const char* name;
    double value;
    std::optional<uint32_t> word;  // none: no flag word (set() stores 0)
  } rows[] = {
      {"zero", 0, 0u},
      {"all ones", 4294967295.0, 0xFFFFFFFFu},
      {"-1 is all ones", -1, 0xFFFFFFFFu},
      {"the top bit", 2147483648.0, 0x80000000u},
      {"-2^31 is the top bit", -2147483648.0, 0x80000000u},
      {"nan", std::nan(""), 0u},
      {"an infinity", -INFINITY, 0u},
      {"2^32", 4294967296.0, std::nullopt},
      {"2^33 - 1", 8589934591.0, std::nullopt},
      {"below -2^31", -2147483649.0, std::nullopt},
      {"a fraction", 1.5, std::nullopt},
      {"a subnormal", 4.9e-324, std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(host::VariableStore::flag_word(r.value), r.word);
    host::VariableStore store;
    store.set(55, 0x88);
    store.set(55, r.value);
    const uint32_t stored = r.word.value_or(0);
    EXPECT_EQ(uint32_t(store.raw(55).flags), stored);
    EXPECT_EQ(store.get(55), double(stored)) << "read back as the unsigned word";
  }
}

TEST(Variables, UnsetTokensReadAsZero) {
  host::VariableStore store;
  EXPECT_EQ(store.get(625), 0.0);
  EXPECT_EQ(store.raw(55).flags, 0);
}

// ---- what the host writes into a ModuleVar ---------------------------------

// The host's type codes in ModuleVar.var_type.
constexpr uint32_t kNoVariable = 0, kDouble = 1, kInteger = 2;

// Checks one bound record against the value its token was given (absent:
// never set, so 0). Flag words hold the integer in the first four bytes and
// zeros after it; token 0 names no variable and holds nothing.
void expect_bound(const ModuleVar& var, const std::map<uint32_t, double>& given, const std::string& where) {
  SCOPED_TRACE(where + ", token " + std::to_string(var.token));
  auto it = given.find(var.token);
  const double value = it == given.end() ? 0.0 : it->second;
  if (var.token == 0) {
    EXPECT_EQ(var.var_type, kNoVariable);
    EXPECT_EQ(var.value.number, 0.0);
  } else if (var.token == 46 || var.token == 55) {
    EXPECT_EQ(var.var_type, kInteger);
    EXPECT_EQ(var.value.flags, int32_t(value));
    const uint8_t zeros[4] = {};
    EXPECT_EQ(std::memcmp(var.value.bytes + 4, zeros, 4), 0) << "bytes after the integer";
  } else {
    EXPECT_EQ(var.var_type, kDouble);
    EXPECT_EQ(var.value.number, value);
  }
}

std::map<uint32_t, double> set_all(host::Host& host, const std::map<uint32_t, double>& values) {
  for (auto [token, value] : values) host.variables().set(token, value);
  return values;
}

// Standalone variables, bound by initialize_var and refreshed by lookup_var:
// the distance indicator's heading, both flag words and both distances.
TEST(Variables, StandaloneVariablesTakeTheirTokensType) {
  host::Host host;
  auto given = set_all(host, {{81, 123.25}, {46, 0x3}, {55, 0x88}, {31, 12.5}, {35, 7.75}});
  host.log_services = true;
  host::Gauge& gauge = host.place(host.load(GAUGESET_MODULE_DIR "/rmivordme.so"));
  std::set<uint32_t> initialized;
  for (const auto& call : host.service_log())
    if (call.service == "initialize_var") {
      const auto& var = *static_cast<const ModuleVar*>(call.first_arg);
      initialized.insert(var.token);
      expect_bound(var, given, "initialize_var");
    }
  EXPECT_EQ(initialized, (std::set<uint32_t>{81, 46, 55, 31, 35}));

  // New values reach the records at the next lookup.
  given = set_all(host, {{81, 200.5}, {46, 0x1}, {55, 0x77}, {31, 99.5}, {35, 0.25}});
  host.service_log().clear();
  gauge.cycle();
  std::set<uint32_t> looked_up;
  for (const auto& call : host.service_log())
    if (call.service == "lookup_var") {
      const auto& var = *static_cast<const ModuleVar*>(call.first_arg);
      looked_up.insert(var.token);
      expect_bound(var, given, "lookup_var");
    }
  EXPECT_TRUE(looked_up.count(46) && looked_up.count(55) && looked_up.count(81));
}

// Element sources, bound at element_list_initialize and refreshed at every
// update, in the element-kinds module: a source of every kind, token 0 among
// them, and an icon driven by the flag word 46.
TEST(Variables, ElementSourcesTakeTheirTokensType) {
  host::Host host;
  auto given = set_all(host, {{1, 10.5}, {2, 2.25}, {3, -1.5}, {4, 1}, {5, 2}, {6, 45.5}, {7, 12}, {8, 5},
                              {46, 2}});
  host::Gauge& gauge = host.place(host.load(GAUGESET_FIXTURE_DIR "/elementkinds.so"));
  auto check_sources = [&](const std::string& when) {
    std::set<uint32_t> seen;
    for (const auto& view : gauge.element_values()) {
      ElementHeader* e = view.element;
      auto check = [&](const ModuleVar& var) {
        seen.insert(var.token);
        expect_bound(var, given, when);
      };
      switch (e->kind) {
        case kElementNeedle: check(reinterpret_cast<NeedleElement*>(e)->source); break;
        case kElementIcon: check(reinterpret_cast<IconElement*>(e)->source); break;
        case kElementString:
          for (const auto& v : reinterpret_cast<StringElement*>(e)->sources) check(v);
          break;
        case kElementSlider:
          check(reinterpret_cast<SliderElement*>(e)->x_source);
          check(reinterpret_cast<SliderElement*>(e)->y_source);
          break;
        case kElementSprite:
          check(reinterpret_cast<SpriteElement*>(e)->x_source);
          check(reinterpret_cast<SpriteElement*>(e)->y_source);
          check(reinterpret_cast<SpriteElement*>(e)->rotation_source);
          break;
        default: break;
      }
    }
    EXPECT_EQ(seen, (std::set<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 46})) << when;
  };
  check_sources("after initialize");
  given = set_all(host, {{1, -30.5}, {2, 8}, {3, 4.75}, {4, 0}, {5, 3}, {6, 300}, {7, -5}, {8, 33.5},
                         {46, 0x41}});
  gauge.update();
  check_sources("after an update");
}

}  // namespace
