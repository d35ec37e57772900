// Token variable store.
#include "host/variables.h"

#include <cmath>

namespace host {

namespace {
// A double to a 32-bit flag word: non-finite values give 0, others wrap as the
// low 32 bits of their integer part (so 0x88 and -1 both do what one expects).
int32_t to_flag_word(double value) {
  if (!std::isfinite(value)) return 0;
  double whole = std::trunc(value);
  if (whole >= 0x1p63 || whole < -0x1p63) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(whole)));
}
}  // namespace

VarType VariableStore::type_of(uint32_t token) {
  if (token == 0) return VarType::None;
  return token == 46 || token == 55 ? VarType::FlagWord : VarType::Number;
}

void VariableStore::set(uint32_t token, double value) {
  if (is_flag_word(token)) return set_flags(token, to_flag_word(value));
  VarValue v{};
  v.number = value;
  values_[token] = v;
  if (on_change) on_change(token);
}

void VariableStore::set_flags(uint32_t token, int32_t flags) {
  VarValue v{};
  v.flags = flags;
  values_[token] = v;
  if (on_change) on_change(token);
}

double VariableStore::get(uint32_t token) const {
  auto it = values_.find(token);
  if (it == values_.end()) return 0.0;
  return is_flag_word(token) ? static_cast<double>(it->second.flags) : it->second.number;
}

VarValue VariableStore::raw(uint32_t token) const {
  if (token == 0) return VarValue{};
  auto it = values_.find(token);
  return it == values_.end() ? VarValue{} : it->second;
}

void VariableStore::bind(ModuleVar& var) const {
  note_read(var.token);
  var.var_type = static_cast<uint32_t>(type_of(var.token));
  var.var_ptr = nullptr;
  var.value = raw(var.token);
}

}  // namespace host
