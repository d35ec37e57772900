// What the token inspector draws of a token's values: the plot of its recent
// history and the slider's place and reading. Plain functions of the values,
// apart from the window, so the tests can check them.
#pragma once
#include <deque>
#include <string>
#include <vector>

namespace viewer {

// A history as the plot draws it, oldest first. Each sample's height is 0
// (the lowest finite sample) to 1 (the highest), 0.5 when they are all one
// value: an infinity among them made the scale infinite and the whole line
// flat, a NaN drew nowhere. +inf stands at the top, -inf at the bottom, NaN
// at the height before it (the last good value, as an element holds it);
// `not_finite` marks them, for the plot to flag.
struct HistoryPlot {
  std::vector<float> heights;
  std::vector<bool> not_finite;
  int not_finite_count = 0;
  bool any_finite = false;
  double lo = 0, hi = 0;  // the finite samples' range, when there is one
};
HistoryPlot plot_history(const std::deque<double>& samples);

// A slider over lo to hi showing `value`: its knob within the range, and its
// reading the value itself (as scenarios write it), also where the knob
// stands at an end: a value beyond the range read as the end (1e308 as
// 65535), and NaN or an infinity as 0 or the low end. `format` is the
// printf format the slider takes ("%.6g" for a value within the range).
struct SliderShown {
  double position;
  std::string format;
};
SliderShown slider_shown(double value, double lo, double hi);

}  // namespace viewer
