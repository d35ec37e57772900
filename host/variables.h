// The host's token variables, and the one rule for a token's type: tokens 46
// and 55 are 32-bit flag words stored in the first four bytes of the value;
// every other token is a double; token 0 names no variable.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "frame/records.h"

namespace host {

// What the host writes into a ModuleVar's var_type when it binds the record.
enum class VarType : uint32_t { None = 0, Number = 1, FlagWord = 2 };

class VariableStore {
 public:
  static VarType type_of(uint32_t token);
  static bool is_flag_word(uint32_t token) { return type_of(token) == VarType::FlagWord; }
  // The one rule for a flag word's value, wherever one is set, read from text
  // or compared: a whole number 0 to 0xFFFFFFFF is that word, -2^31 to -1 its
  // two's complement (-1 is all ones); a non-finite value is 0; a fraction or a
  // number beyond 32 bits is no flag word.
  static std::optional<uint32_t> flag_word(double value);

  void set(uint32_t token, double value);         // flag words: by flag_word(), 0 when it is none
  void set_flags(uint32_t token, int32_t flags);  // stored as an integer in any token
  double get(uint32_t token) const;               // flag words: the unsigned 32-bit word as a double
  VarValue raw(uint32_t token) const;             // what a ModuleVar receives; token 0: zero
  const std::map<uint32_t, VarValue>& all() const { return values_; }

  // initialize_var and element binding: type, no pointer, the current value.
  void bind(ModuleVar& var) const;
  // lookup_var and element refresh: the current value.
  void refresh(ModuleVar& var) const {
    const uint32_t token = var.token;
    // Tokens 1 to kFlat - 1 read from the flat array (all zero where unset),
    // noted once; token 0 names none.
    if (token < kFlat) {
      if (token == 0) {
        var.value = VarValue{};
        return;
      }
      if (!(noted_[token / 64] >> (token % 64) & 1)) note_read(token);
      var.value = flat_[token];
      return;
    }
    note_read(token);
    var.value = raw(token);
  }
  // Every token bound or refreshed so far: the tokens the gauges read.
  const std::set<uint32_t>& tokens_read() const { return read_; }

  // Called after every change (the sim model and the viewer listen).
  std::function<void(uint32_t token)> on_change;

 private:
  std::map<uint32_t, VarValue> values_;
  // Elements read and refresh their tokens every frame: tokens below kFlat are
  // also kept in flat arrays (the value, whether it is set, whether it was
  // read), written beside the map and the set, so the common case is found
  // without a search.
  static constexpr uint32_t kFlat = 4096;
  static constexpr uint32_t kNotedBits = kFlat;
  std::array<VarValue, kFlat> flat_{};
  std::array<uint64_t, kFlat / 64> flat_set_{};
  void store(uint32_t token, VarValue v);
  const VarValue* find(uint32_t token) const;
  void note_read(uint32_t token) const {
    if (token == 0) return;
    if (token < kNotedBits) {
      uint64_t& word = noted_[token / 64];
      const uint64_t bit = uint64_t(1) << (token % 64);
      if (word & bit) return;
      word |= bit;
    }
    read_.insert(token);
  }
  mutable std::set<uint32_t> read_;
  mutable std::array<uint64_t, kNotedBits / 64> noted_{};
};

}  // namespace host
