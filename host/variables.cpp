// Token variable store.
#include "host/variables.h"

#include <cmath>

namespace host {

VarType VariableStore::type_of(uint32_t token) {
  if (token == 0) return VarType::None;
  return token == 46 || token == 55 ? VarType::FlagWord : VarType::Number;
}

std::optional<uint32_t> VariableStore::flag_word(double value) {
  // Has to come before the next test, which would turn NaN and the infinities into nullopt instead
  // of 0.
  if (!std::isfinite(value)) return 0;
  if (value != std::trunc(value) || value < -0x1p31 || value > 0xFFFFFFFFp0) return std::nullopt;
  // Converting a negative double straight to an unsigned type is undefined, so it passes through
  // int64_t, which wraps: -1 becomes 0xFFFFFFFF.
  return value < 0 ? static_cast<uint32_t>(static_cast<int64_t>(value)) : static_cast<uint32_t>(value);
}

void VariableStore::store(uint32_t token, VarValue v) {
  values_[token] = v;
  if (token < kFlat) {
    flat_[token] = v;
    // Token 130 is bit 2 of word 2. The bit lets find() tell a token stored as 0 from one never
    // set.
    flat_set_[token / 64] |= uint64_t(1) << (token % 64);
  }
}

const VarValue* VariableStore::find(uint32_t token) const {
  if (token < kFlat) return flat_set_[token / 64] >> (token % 64) & 1 ? &flat_[token] : nullptr;
  auto it = values_.find(token);
  return it == values_.end() ? nullptr : &it->second;
}

void VariableStore::set(uint32_t token, double value) {
  // Returning here leaves the on_change call to set_flags(), so listeners hear one change once.
  if (is_flag_word(token)) return set_flags(token, static_cast<int32_t>(flag_word(value).value_or(0)));
  VarValue v{};
  v.number = value;
  store(token, v);
  if (on_change) on_change(token);
}

void VariableStore::set_flags(uint32_t token, int32_t flags) {
  VarValue v{};
  v.flags = flags;
  store(token, v);
  if (on_change) on_change(token);
}

double VariableStore::get(uint32_t token) const {
  const VarValue* v = find(token);
  if (!v) return 0.0;
  // Without the unsigned step, flags of -1 would read as -1 instead of 4294967295.
  return is_flag_word(token) ? static_cast<double>(static_cast<uint32_t>(v->flags)) : v->number;
}

VarValue VariableStore::raw(uint32_t token) const {
  if (token == 0) return VarValue{};
  const VarValue* v = find(token);
  return v ? *v : VarValue{};
}

void VariableStore::bind(ModuleVar& var) const {
  note_read(var.token);
  var.var_type = static_cast<uint32_t>(type_of(var.token));
  var.var_ptr = nullptr;
  var.value = raw(var.token);
}

}  // namespace host
