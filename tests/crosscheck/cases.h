// The probe's case tables: for each module, token values to set and clicks to
// make before one update, generate and draw. Values are chosen where the two
// targets could part: band edges, whole degrees, rounding midpoints, subnormal,
// huge and non-finite readings.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace crosscheck {

struct Click {
  int child;  // index among the list's child areas
  int32_t x, y;
};

struct Case {
  const char* name;
  std::vector<std::pair<uint32_t, double>> tokens;
  std::vector<Click> clicks = {};
};

// "all tokens 0" first, then the module's own table (none for an unknown module).
std::vector<Case> cases_for(const std::string& module);

}  // namespace crosscheck
