// The variable store: flag words are integers in the first four bytes.
#include <gtest/gtest.h>

#include "host/host.h"
#include <cmath>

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

TEST(Variables, UnsetTokensReadAsZero) {
  host::VariableStore store;
  EXPECT_EQ(store.get(625), 0.0);
  EXPECT_EQ(store.raw(55).flags, 0);
}

}  // namespace
