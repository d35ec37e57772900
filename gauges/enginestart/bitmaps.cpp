// The engine start panel's bitmaps: the face with its lettering, ticks and side
// bars (unlit near-white, and lit warm pale yellow on exactly the same pixels),
// and the knob at each of its four positions.
#include <algorithm>
#include <cmath>
#include <map>

#include "art/resource_list.h"

namespace {

using art::Canvas;
using art::PointF;
using art::Rgb;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kUnlitLettering{241, 242, 238};  // near-white
constexpr Rgb kLitLettering{253, 254, 227};    // warm pale yellow

// ---- face -----------------------------------------------------------------------
constexpr int kFaceWidth = 280;
constexpr int kFaceHeight = 120;
constexpr int kGroupShift = 142;  // the right switch's group is the left one moved right

// The knob bitmap stands at (26,38) and its middle is the centre of the label arc.
constexpr double kKnobCentreX = 26 + 35.0;
constexpr double kKnobCentreY = 38 + 35.5;

// Directions of the four positions, degrees clockwise from straight up:
// GRD upper left, OFF up, LOW IGN upper right, FLT right and slightly raised.
constexpr double kPositionDegrees[4] = {-45.0, 0.0, 45.0, 80.0};

constexpr double kTickInner = 33.0;
constexpr double kTickOuter = 39.0;
constexpr double kLabelRadius = 47.0;
constexpr double kLabelCap = 7.0;
constexpr double kHeadingCap = 11.0;
constexpr double kNumberCap = 10.2;

// Lettering of one switch (labels and ticks), in white on black: the brightness
// of a pixel is the lettering's coverage of it.
void paint_switch_group(Canvas& c) {
  const double cx = kKnobCentreX, cy = kKnobCentreY;
  for (double degrees : kPositionDegrees)
    c.radial_line(cx, cy, degrees, kTickInner, kTickOuter, 2.0, kWhite);

  const PointF grd = art::polar(cx, cy, kPositionDegrees[0], kLabelRadius);
  c.text("GRD", grd.x - 3, grd.y, kLabelCap, kWhite);
  const PointF off = art::polar(cx, cy, kPositionDegrees[1], kLabelRadius);
  c.text("OFF", off.x, off.y, kLabelCap, kWhite);
  const PointF low_ign = art::polar(cx, cy, kPositionDegrees[2], kLabelRadius + 2);
  c.text("LOW", low_ign.x + 3, low_ign.y - 4.5, kLabelCap, kWhite);
  c.text("IGN", low_ign.x + 3, low_ign.y + 4.5, kLabelCap, kWhite);
  const PointF flt = art::polar(cx, cy, kPositionDegrees[3], kLabelRadius);
  c.text("FLT", flt.x + 3, flt.y, kLabelCap, kWhite);
}

// The whole face's coverage: heading, bars, both switch groups and the engine numbers.
const Canvas& face_coverage() {
  static const Canvas coverage = [] {
    Canvas c(kFaceWidth, kFaceHeight);
    // Heading along the top edge, its ink from x 84 to 202 and y 0 to 11.
    // The two words are set apart just enough for the ink to span that width.
    const double engine_width = c.text_width("ENGINE", kHeadingCap);
    const double start_width = c.text_width("START", kHeadingCap);
    c.text("ENGINE", 84.0 + engine_width / 2, 6.0, kHeadingCap, kWhite);
    c.text("START", 203.0 - start_width / 2, 6.0, kHeadingCap, kWhite);
    // Side bars, x 2 to 6 and 274 to 278, from y 15 to the bottom edge.
    c.fill_rect(2, 15, 5, kFaceHeight - 15, kWhite);
    c.fill_rect(274, 15, 5, kFaceHeight - 15, kWhite);

    Canvas group(kFaceWidth, kFaceHeight);
    paint_switch_group(group);
    for (int y = 0; y < kFaceHeight; ++y)
      for (int x = 0; x < kFaceWidth; ++x) {
        const Rgb g = group.get(x, y);
        if (g.r == 0) continue;
        for (int at : {x, x + kGroupShift})
          if (at < kFaceWidth && c.get(at, y).r < g.r) c.set(at, y, g);
      }

    // Engine numbers below the knobs, y 108 to 118.
    c.text("1", kKnobCentreX, 113.5, kNumberCap, kWhite);
    c.text("2", kKnobCentreX + kGroupShift, 113.5, kNumberCap, kWhite);
    return c;
  }();
  return coverage;
}

// The face in one lettering colour: every coverage level is one palette entry,
// the lettering colour scaled by the coverage over black. Both faces get the same
// entries in the same order, so their pixels are index for index the same.
art::Bitmap8 face_in(Rgb lettering) {
  const Canvas& coverage = face_coverage();
  std::map<uint8_t, uint8_t> index_of;  // coverage level -> palette index
  for (int y = 0; y < kFaceHeight; ++y)
    for (int x = 0; x < kFaceWidth; ++x) index_of.emplace(coverage.get(x, y).r, 0);
  art::Bitmap8 b{.width = kFaceWidth, .height = kFaceHeight};
  for (auto& [level, index] : index_of) {
    index = static_cast<uint8_t>(b.palette.size());
    auto scale = [level = level](uint8_t channel) {
      return static_cast<uint8_t>(std::lround(channel * (level / 255.0)));
    };
    b.palette.push_back({scale(lettering.r), scale(lettering.g), scale(lettering.b)});
  }
  b.pixels.resize(static_cast<size_t>(kFaceWidth) * kFaceHeight);
  for (int y = 0; y < kFaceHeight; ++y)
    for (int x = 0; x < kFaceWidth; ++x)
      b.pixels[static_cast<size_t>(y) * kFaceWidth + x] = index_of[coverage.get(x, y).r];
  return b;
}

art::Bitmap8 paint_face() { return face_in(kUnlitLettering); }
art::Bitmap8 paint_face_lit() { return face_in(kLitLettering); }

// ---- knobs ----------------------------------------------------------------------
constexpr int kKnobWidth = 70;
constexpr int kKnobHeight = 71;
constexpr double kCentreX = 35.0, kCentreY = 35.5;

constexpr Rgb kBaseRim{118, 118, 116};
constexpr Rgb kBase{178, 178, 174};
constexpr Rgb kBaseLight{194, 194, 190};
constexpr Rgb kBarOutline{62, 62, 62};
constexpr Rgb kBarShadow{150, 150, 147};
constexpr Rgb kBar{200, 200, 196};
constexpr Rgb kBarLight{212, 212, 208};
constexpr Rgb kIndexGroove{96, 96, 96};
constexpr Rgb kIndex{255, 255, 255};

// A bar with round ends from `a` to `b`.
void stadium(Canvas& c, PointF a, PointF b, double width, Rgb colour) {
  c.line(a, b, width, colour);
  c.fill_circle(a.x, a.y, width / 2, colour);
  c.fill_circle(b.x, b.y, width / 2, colour);
}

art::Bitmap8 paint_knob(double degrees) {
  Canvas c(kKnobWidth, kKnobHeight);
  // Circular base, lit a little from the upper left.
  c.fill_circle(kCentreX, kCentreY, 31.0, kBaseRim);
  c.fill_circle(kCentreX, kCentreY, 29.5, kBase);
  c.fill_circle(kCentreX - 2.5, kCentreY - 2.5, 24.0, kBaseLight);
  c.fill_circle(kCentreX, kCentreY, 22.5, kBase);

  // The bar across the base along the index direction.
  const PointF tip = art::polar(kCentreX, kCentreY, degrees, 20.0);
  const PointF tail = art::polar(kCentreX, kCentreY, degrees + 180.0, 20.0);
  auto shifted = [](PointF p, double dx, double dy) { return PointF{p.x + dx, p.y + dy}; };
  stadium(c, shifted(tail, 1.2, 1.6), shifted(tip, 1.2, 1.6), 18.0, kBarShadow);
  stadium(c, tail, tip, 18.0, kBarOutline);
  stadium(c, tail, tip, 15.4, kBar);
  stadium(c, shifted(tail, -1.2, -1.2), shifted(tip, -1.2, -1.2), 10.0, kBarLight);
  stadium(c, tail, tip, 8.0, kBar);

  // The white index line, in a dark groove, from the middle to the bar's pointing end.
  c.radial_line(kCentreX, kCentreY, degrees, 1.0, 27.5, 5.0, kIndexGroove);
  c.radial_line(kCentreX, kCentreY, degrees, 2.0, 26.5, 3.0, kIndex);
  return art::quantize(c, std::span<const Rgb>(&kIndex, 1));
}

art::Bitmap8 paint_knob_grd() { return paint_knob(kPositionDegrees[0]); }
art::Bitmap8 paint_knob_off() { return paint_knob(kPositionDegrees[1]); }
art::Bitmap8 paint_knob_low_ign() { return paint_knob(kPositionDegrees[2]); }
art::Bitmap8 paint_knob_flt() { return paint_knob(kPositionDegrees[3]); }

// ---- bitmaps --------------------------------------------------------------------
const art::BitmapRecipe kBitmaps[] = {
    {0x1000, "face: ENGINE START, GRD OFF LOW IGN FLT labels with ticks, engine numbers and side bars in near-white on black",
     paint_face},
    {0x1003, "lit face: the same pixels with the lettering in warm pale yellow", paint_face_lit},
    {0x1103, "knob at GRD: light-grey bar knob on a round base, white index to the upper left",
     paint_knob_grd},
    {0x1106, "knob at OFF: index line straight up", paint_knob_off},
    {0x1109, "knob at LOW IGN: index line to the upper right", paint_knob_low_ign},
    {0x110C, "knob at FLT: index line to the right, slightly raised", paint_knob_flt},
};

}  // namespace

std::span<const art::BitmapRecipe> module_bitmaps() { return kBitmaps; }
