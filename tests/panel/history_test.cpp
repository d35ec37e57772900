// What the token inspector draws of a token's values: the plot's heights over
// a history with NaN and infinities in it, and the slider's knob and reading
// for values outside its range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools/viewer/history.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::nan("");

TEST(InspectorPlot, ScalesToTheFiniteValuesAndFlagsTheRest) {
  struct Case {
    const char* name;
    std::deque<double> samples;
    std::vector<float> heights;
    int not_finite;
    bool any_finite;
  };
  const Case cases[] = {
      {"rising", {0, 5, 10}, {0, 0.5f, 1}, 0, true},
      // The scale was infinite: every finite value at one height.
      {"an infinity among them", {0, 10, kInf, 5}, {0, 1, 1, 0.5f}, 1, true},
      {"minus infinity at the bottom", {0, -kInf, 10}, {0, 0, 1}, 1, true},
      {"NaN at the height before it", {0, 10, kNan, kNan, 5}, {0, 1, 1, 1, 0.5f}, 2, true},
      {"NaN first", {kNan, 2, 4}, {0.5f, 0, 1}, 1, true},
      {"all one value", {7, 7}, {0.5f, 0.5f}, 0, true},
      {"nothing finite", {kNan, kInf, -kInf}, {0.5f, 1, 0}, 3, false},
      // Beyond a double's span from the lowest to the highest.
      {"the widest finite values", {-1e308, 1e308, 0}, {0, 1, 0.5f}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const viewer::HistoryPlot plot = viewer::plot_history(c.samples);
    ASSERT_EQ(plot.heights.size(), c.heights.size());
    for (size_t i = 0; i < c.heights.size(); ++i) {
      EXPECT_NEAR(plot.heights[i], c.heights[i], 1e-6) << "sample " << i;
      EXPECT_EQ(plot.not_finite[i], !std::isfinite(c.samples[i])) << "sample " << i;
    }
    EXPECT_EQ(plot.not_finite_count, c.not_finite);
    EXPECT_EQ(plot.any_finite, c.any_finite);
  }
}

TEST(InspectorSlider, ReadsTheValueWhereTheKnobStandsAtAnEnd) {
  struct Case {
    const char* name;
    double value, lo, hi;
    double position;
    const char* format;
  };
  const Case cases[] = {
      {"within the range", 5, 0, 10, 5, "%.6g"},
      {"at its end", 10, 0, 10, 10, "%.6g"},
      // It read 65535, the range's end.
      {"beyond the range", 1e308, 0, 65535, 65535, "1e308"},
      {"below the range", -3, 0, 10, 0, "-3"},
      // It read 0, the low end.
      {"minus infinity", -kInf, 0, 10, 0, "-inf"},
      {"infinity", kInf, 0, 10, 10, "inf"},
      {"NaN", kNan, -5, 10, -5, "nan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const viewer::SliderShown shown = viewer::slider_shown(c.value, c.lo, c.hi);
    EXPECT_EQ(shown.position, c.position);
    EXPECT_EQ(shown.format, c.format);
  }
}

}  // namespace
