// The runs of a row's pixels whose 16.16 sample positions fall within given
// bounds: estimated in floating point, or settled exactly. Included by
// mapped.cpp alone, so its rows inline them as before.
#pragma once
#include <algorithm>
#include <cstdint>

namespace raster {
namespace {

// Nearest integer (halves away from zero) without a library call.
inline int64_t round_to_int(double v) {
  const int64_t up = int64_t(v + 0.5), down = -int64_t(0.5 - v);
  return v >= 0 ? up : down;
}

// The k of [0, n) with lo <= s + k * d <= hi, estimated in floating point
// (with `inv` = 1 / d) and widened by `slack` on both sides.
struct Run {
  int64_t first, last;  // inclusive; empty when first > last
};
// floor and ceil of |v| < 2^62 as integers, without a library call or a
// branch (they run for every row): the truncation is exact, then stepped to
// the right side.
inline int64_t floor_of(double v) {
  const int64_t t = int64_t(v);
  return t - int64_t(double(t) > v);
}
inline int64_t ceil_of(double v) {
  const int64_t t = int64_t(v);
  return t + int64_t(double(t) < v);
}

// Runs hold first <= last + 1, so the ends are clamped with integer min and
// max (no branches on the data).
inline Run estimate_run(int64_t s, int64_t d, double inv, int64_t lo, int64_t hi, Run run, int64_t slack) {
  if (d == 0) {
    if (s < lo || s > hi) run.first = run.last + 1;
    return run;
  }
  // |lo - s| stays below 2^62 (positions are held within 1e12 pixels) and |inv| <= 1.
  const double a = double(lo - s) * inv, b = double(hi - s) * inv;
  const int64_t first = ceil_of(std::min(a, b)) - slack, last = floor_of(std::max(a, b)) + slack;
  run.first = std::min(std::max(run.first, first), run.last + 1);
  run.last = std::max(std::min(run.last, last), run.first - 1);
  return run;
}

// The k of `run` with 0 <= s + k * d <= hi, exactly (`inv` = 1 / d, |d| <=
// 2^24). A quotient's ceiling or floor is then off by at most one, and only
// where the bound falls on a step, so one check settles each end. Quotients
// are held within 2^26, which changes nothing for runs narrower than
// kExactRunWidth.
constexpr int64_t kExactRunWidth = int64_t(1) << 25;
inline Run exact_run(int64_t s, int64_t d, double inv, int64_t hi, Run run) {
  if (d == 0) {
    if (uint64_t(s) > uint64_t(hi)) run.first = run.last + 1;
    return run;
  }
  const auto in = [&](int64_t k) { return uint64_t(s + k * d) <= uint64_t(hi); };
  constexpr double kHeld = double(int64_t(1) << 26);
  const double a = double(-s) * inv, b = double(hi - s) * inv;
  int64_t first = ceil_of(std::clamp(std::min(a, b), -kHeld, kHeld));
  int64_t last = floor_of(std::clamp(std::max(a, b), -kHeld, kHeld));
  first -= int64_t(in(first - 1));
  last += int64_t(in(last + 1));
  run.first = std::max(run.first, first);
  run.last = std::min(run.last, last);
  return run;
}

}  // namespace
}  // namespace raster
