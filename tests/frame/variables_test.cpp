// The variable store: flag words are integers in the first four bytes.
#include <gtest/gtest.h>

#include "host/host.h"
#include <cmath>
#include <optional>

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

}  // namespace
