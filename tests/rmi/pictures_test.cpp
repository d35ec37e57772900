// Rendered indicators: the card turned by the heading brings the heading's
// letter or numeral to the top, upright; the needles turn about the card's
// centre; the flags show in the picture.
#include <algorithm>

#include "art/painter.h"
#include "rmi_fixture.h"

namespace {

using rmi_test::Colour;
using rmi_test::found_along;
using rmi_test::PlacedGauge;

struct Card {
  const char* module;
  double cx, cy, scale;  // card centre on the gauge, gauge pixels per card pixel
};

const Card kVor{"rmivor", 150.5, 150.5, 1.0};
const Card kVorDme{"rmivordme", 114.0, 169.0, 1 / 1.55};
const Card kAdf{"rmiadf", 150.5, 150.5, 1.0};

// Ink of the card's characters inside a window at the top of the card.
struct Window {
  int x0, y0, w, h;
  std::vector<bool> ink;
  bool at(int x, int y) const { return ink[size_t(y) * w + x]; }
};

Window top_window(const raster::Image& picture, const Card& card, const std::function<bool(Colour)>& is_ink) {
  // Characters stand about 93.5 card pixels from the centre, below the marks'
  // inner ends at 108 and clear of their neighbours 30 degrees on.
  Window win;
  win.w = int(40 * card.scale), win.h = int(23 * card.scale);
  win.x0 = int(card.cx - win.w / 2.0), win.y0 = int(card.cy - 93.5 * card.scale - win.h / 2.0);
  for (int y = 0; y < win.h; ++y)
    for (int x = 0; x < win.w; ++x) win.ink.push_back(is_ink(rmi_test::colour_of(picture.at(win.x0 + x, win.y0 + y))));
  return win;
}

// How well `text`, painted upright over the ink's own box, covers the ink
// (intersection over union; pixels that `ignore` marks count for neither).
double match(const Window& win, const std::string& text, const std::vector<bool>& ignore) {
  int left = win.w, right = -1, top = win.h, bottom = -1;
  for (int y = 0; y < win.h; ++y)
    for (int x = 0; x < win.w; ++x)
      if (win.at(x, y)) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  if (right < 0) return 0;
  art::Canvas reference(win.w, win.h);
  reference.text(text, (left + right + 1) / 2.0, (top + bottom + 1) / 2.0, bottom - top + 1, {255, 255, 255});
  int both = 0, either = 0;
  for (int y = 0; y < win.h; ++y)
    for (int x = 0; x < win.w; ++x) {
      if (ignore[size_t(y) * win.w + x]) continue;
      const bool a = win.at(x, y), b = reference.get(x, y).r > 128;
      both += a && b;
      either += a || b;
    }
  return either ? double(both) / either : 0;
}

// The candidate that the ink best matches, how well, and by how much it beats
// the runner-up.
struct Reading {
  std::string text;
  double score = -1, margin = 0;
};
Reading read_top(const Window& win, const std::vector<std::string>& candidates, const std::vector<bool>& ignore) {
  Reading best;
  double second = -1;
  for (const std::string& c : candidates) {
    const double m = match(win, c, ignore);
    if (m > best.score) {
      second = best.score;
      best.text = c, best.score = m;
    } else {
      second = std::max(second, m);
    }
  }
  best.margin = best.score - second;
  return best;
}

bool white_ink(Colour c) { return c.a > 200 && c.r > 140 && c.g > 140 && c.b > 140; }
bool cream_ink(Colour c) { return c.a > 200 && c.r > 140 && c.g > 130 && c.b > 90 && c.r - c.g < 50; }
bool needle_green(Colour c) { return c.a > 100 && c.g > 120 && c.g > c.r + 60; }
bool orange(Colour c) { return c.a > 200 && c.r > 200 && c.g > 80 && c.g < 190 && c.b < 90; }
bool flag_red(Colour c) { return c.a > 200 && c.r > 150 && c.g < 80 && c.b < 80; }

TEST(RmiPictures, HeadingLetterStandsUprightAtTheTop) {
  struct Row {
    const Card& card;
    double heading;
    const char* letter;
  };
  const Row rows[] = {
      {kVor, 0.0, "N"},    {kVor, 90.0, "E"},    {kVor, 180.0, "S"},    {kVor, 270.0, "W"},
      {kVorDme, 0.0, "N"}, {kVorDme, 90.0, "E"}, {kVorDme, 180.0, "S"}, {kVorDme, 270.0, "W"},
  };
  const std::vector<std::string> letters = {"N", "E", "S", "W"};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.card.module << " heading " << row.heading);
    PlacedGauge g{row.card.module};
    // Both needles flagged: parked pointing right, clear of the top.
    g.host.variables().set_flags(55, 0x88);
    g.host.variables().set_flags(46, 0x88);
    g.host.variables().set(81, row.heading);
    g.gauge.cycle();
    const Window win = top_window(g.gauge.picture(), row.card, white_ink);
    const Reading reading = read_top(win, letters, std::vector<bool>(win.ink.size(), false));
    EXPECT_EQ(reading.text, row.letter);
    EXPECT_GT(reading.score, 0.6);
    EXPECT_GT(reading.margin, 0.08);
  }
}

TEST(RmiPictures, AdfNeedleUpPointsAtTheHeadingNumeral) {
  struct Row {
    double heading, token_39;
    const char* numeral;  // at the top of the card
  };
  const Row rows[] = {{0.0, 0.0, "0"}, {90.0, 0.0, "9"}, {180.0, 0.0, "18"}, {270.0, 0.0, "27"}};
  const std::vector<std::string> numerals = {"0", "9", "18", "27", "6"};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "heading " << row.heading);
    PlacedGauge g{"rmiadf"};
    g.host.variables().set(81, row.heading);
    g.host.variables().set(39, row.token_39);
    g.gauge.cycle();
    const raster::Image& picture = g.gauge.picture();
    EXPECT_EQ(g.value(g.adf_needle()), -90.0);
    // The bars run up from the centre, one on either side of the axis.
    EXPECT_TRUE(found_along(picture, 150.5 - 5, 150.5, 0, {30, 50, 70}, needle_green));
    EXPECT_TRUE(found_along(picture, 150.5 + 5, 150.5, 0, {30, 50, 70}, needle_green));
    EXPECT_FALSE(found_along(picture, 150.5, 150.5, 90, {30, 50, 70}, needle_green));
    // The numeral under the needle's tip, read where the needle does not cover it.
    const Window win = top_window(picture, kAdf, cream_ink);
    const Window covered = top_window(picture, kAdf, needle_green);
    std::vector<bool> ignore = covered.ink;
    for (int y = 0; y < covered.h; ++y)  // and the blended rims beside the bars
      for (int x = 1; x + 1 < covered.w; ++x)
        if (covered.at(x - 1, y) || covered.at(x + 1, y)) ignore[size_t(y) * covered.w + x] = true;
    const Reading reading = read_top(win, numerals, ignore);
    EXPECT_EQ(reading.text, row.numeral);
    EXPECT_GT(reading.score, 0.5);
    EXPECT_GT(reading.margin, 0.08);
  }
}

TEST(RmiPictures, VorNeedlesTurnAboutTheCardCentre) {
  struct Row {
    const char* name;
    double token_59, token_25, heading;
    double needle_1_from_up, needle_2_from_up;  // where each needle's tip points
  };
  const Row rows[] = {
      // Needle 2 points at the reciprocal: bearing 0 at heading 0 points down.
      // Its line runs through the pivot, so needle 1 is kept off its axis.
      {"45, bearing 0 at heading 0", 45, 0, 0, 45, 180},
      {"135, bearing 90 at heading 0", 135, 16380, 0, 135, 270},
      {"225, bearing 90 at heading 90", 225, 16380, 90, 225, 180},
      {"315, bearing 270 at heading 0", 315, 49140, 0, 315, 90},
  };
  // rmivor: needle 1's solid orange arrowhead and needle 2's green line, each
  // found along its own direction only, beyond the word VOR.
  {
    PlacedGauge g{"rmivor"};
    g.host.variables().set_flags(55, 0);
    g.host.variables().set_flags(46, 0);
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << "rmivor: " << row.name);
      g.host.variables().set(59, row.token_59);
      g.host.variables().set(25, row.token_25);
      g.host.variables().set(81, row.heading);
      g.gauge.cycle();
      const raster::Image& p = g.gauge.picture();
      EXPECT_TRUE(found_along(p, kVor.cx, kVor.cy, row.needle_1_from_up, {82, 92}, orange));
      EXPECT_TRUE(found_along(p, kVor.cx, kVor.cy, row.needle_2_from_up, {55, 80}, needle_green));
      for (double off : {30.0, -30.0}) {
        EXPECT_FALSE(found_along(p, kVor.cx, kVor.cy, row.needle_1_from_up + off, {82, 92}, orange));
        EXPECT_FALSE(found_along(p, kVor.cx, kVor.cy, row.needle_2_from_up + off, {55, 80}, needle_green));
      }
    }
  }
  // rmivordme: both needles white; needle 1's solid arrowhead and needle 2's line
  // along their directions beyond the word, and nothing white half-way between
  // (inside the ring of characters).
  {
    PlacedGauge g{"rmivordme"};
    g.host.variables().set_flags(55, 0);
    g.host.variables().set_flags(46, 0);
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << "rmivordme: " << row.name);
      g.host.variables().set(59, row.token_59);
      g.host.variables().set(25, row.token_25);
      g.host.variables().set(81, row.heading);
      g.gauge.cycle();
      const raster::Image& p = g.gauge.picture();
      EXPECT_TRUE(found_along(p, kVorDme.cx, kVorDme.cy, row.needle_1_from_up, {56, 66}, white_ink));
      EXPECT_TRUE(found_along(p, kVorDme.cx, kVorDme.cy, row.needle_2_from_up, {45, 60}, white_ink));
      EXPECT_FALSE(found_along(p, kVorDme.cx, kVorDme.cy, row.needle_1_from_up + 45, {38, 44}, white_ink));
    }
  }
}

TEST(RmiPictures, WarningFlagsShowOverTheCardRim) {
  struct Row {
    const char* module;
    int left_x, left_y, right_x, right_y;  // a point inside each flag
  };
  const Row rows[] = {{"rmivor", 36 + 18, 55 + 25, 226 + 18, 55 + 25},
                      {"rmivordme", 21 + 18, 87 + 25, 166 + 18, 87 + 25}};
  for (const Row& row : rows) {
    PlacedGauge g{row.module};
    for (auto [flags_46, flags_55] : {std::pair{0, 0}, std::pair{0x8, 0}, std::pair{0, 0x80}, std::pair{0x88, 0x88}}) {
      SCOPED_TRACE(testing::Message() << row.module << " 46=" << flags_46 << " 55=" << flags_55);
      g.host.variables().set_flags(46, flags_46);
      g.host.variables().set_flags(55, flags_55);
      g.gauge.cycle();
      const raster::Image& p = g.gauge.picture();
      EXPECT_EQ(flag_red(rmi_test::colour_of(p.at(row.left_x, row.left_y))), flags_46 != 0);
      EXPECT_EQ(flag_red(rmi_test::colour_of(p.at(row.right_x, row.right_y))), flags_55 != 0);
    }
  }
}

}  // namespace
