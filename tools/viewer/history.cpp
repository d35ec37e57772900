/*
 * Turns token values into what the inspector draws, keeping NaN and infinities out of the scale.
 * plot_history takes the range from finite samples in one pass and places each sample in a second.
 */
#include "tools/viewer/history.h"

#include <algorithm>
#include <cmath>

#include "tools/viewer/recorder.h"

namespace viewer {

HistoryPlot plot_history(const std::deque<double>& samples) {
  HistoryPlot plot;
  for (double v : samples) {
    if (!std::isfinite(v)) continue;
    // Seeded from the first finite sample, so the default 0 does not widen a range of 5 to 7.
    if (!plot.any_finite) plot.lo = plot.hi = v;
    plot.lo = std::min(plot.lo, v);
    plot.hi = std::max(plot.hi, v);
    plot.any_finite = true;
  }
  const double span = plot.hi - plot.lo;  // finite: an overflow (-1e308 to 1e308) scales in halves
  const bool overflow = !std::isfinite(span);
  float last = 0.5f;
  for (double v : samples) {
    float h = last;
    if (std::isfinite(v)) {
      if (overflow) h = float((v / 2 - plot.lo / 2) / (plot.hi / 2 - plot.lo / 2));
      else h = span > 0 ? float((v - plot.lo) / span) : 0.5f;
    } else if (v > 0) {
      h = 1;
    } else if (v < 0) {
      h = 0;
    }
    const bool bad = !std::isfinite(v);
    plot.heights.push_back(h);
    plot.not_finite.push_back(bad);
    plot.not_finite_count += bad;
    // Infinities count here: a NaN after +inf is drawn at 1.
    if (!std::isnan(v)) last = h;
  }
  return plot;
}

SliderShown slider_shown(double value, double lo, double hi) {
  if (std::isfinite(value) && value >= lo && value <= hi) return {value, "%.6g"};
  // NaN is tested first because std::clamp has no valid order for it.
  const double position = std::isnan(value) ? lo : std::clamp(value, lo, hi);
  // The value's text as the format, with no conversion in it ("1e308", "nan").
  return {position, scenario_number(value)};
}

}  // namespace viewer
