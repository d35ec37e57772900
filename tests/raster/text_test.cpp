// Text lines: fonts found, fitted and centred in the box, in their colours,
// never outside the box.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/raster/raster.h"
#include "tests/raster/helpers.h"

namespace {

using namespace rastertest;

// Checks font lookup, then draws text into small canvases and reads the pixels back to judge the
// result. A drawing test fills an Image with one ground colour and treats pixels that differ from
// it as drawn; Ink holds the bounds of such pixels and ink_of gathers them over a whole canvas.
// This works only while ground, background and text blends stay distinguishable, so the colours
// matter. Styles give colours as 0x00BBGGRR but canvas pixels are 0xAARRGGBB, so red and blue swap
// places in expected values. The tests share no canvas or style.
struct Ink {
  // The starting bounds are inside out, so the first pixel replaces all four: one at (5, 7) gives
  // x0 = x1 = 5 and y0 = y1 = 7.
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive bounds of changed pixels
  // One bound is enough to ask, since columns start at 0 and all four are updated together.
  bool any() const { return x1 >= 0; }
};

// Bounds of pixels that differ from `ground`.
Ink ink_of(const raster::Image& image, uint32_t ground) {
  Ink ink;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.at(x, y) != ground) {
        ink.x0 = std::min(ink.x0, x), ink.x1 = std::max(ink.x1, x);
        ink.y0 = std::min(ink.y0, y), ink.y1 = std::max(ink.y1, y);
      }
  return ink;
}

TEST(Text, EveryFaceHasAFontFile) {
  for (auto face : {raster::FontFace::CourierNew, raster::FontFace::Arial, raster::FontFace::SmallFonts}) {
    SCOPED_TRACE(int(face));
    const std::string path = raster::font_file(face);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
  }
  // The second argument must take part in the choice: the same face at 700 and at 400 has to give
  // two different files.
  EXPECT_NE(raster::font_file(raster::FontFace::Arial, 700), raster::font_file(raster::FontFace::Arial, 400));
}

TEST(Text, FaceNames) {
  struct Row {
    std::string_view name;
    raster::FontFace face;
  };
  // Matching ignores case and trailing NULs: the second row is the 11 characters of the name plus
  // 4 NULs, with its length given because a plain literal would end at the first NUL. Unknown and
  // empty names fall back to Arial.
  const Row rows[] = {{"Courier New", raster::FontFace::CourierNew},
                      {std::string_view("Courier New\0\0\0\0", 15), raster::FontFace::CourierNew},
                      {"courier new", raster::FontFace::CourierNew},
                      {"Small Fonts", raster::FontFace::SmallFonts},
                      {"Arial", raster::FontFace::Arial},
                      {"Wingdings", raster::FontFace::Arial},
                      {"", raster::FontFace::Arial}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_EQ(raster::font_face_from_name(row.name), row.face);
  }
}

TEST(Text, CentredFittedInItsColoursAndInsideTheBox) {
  struct Row {
    const char* name;
    raster::FontFace face;
    const char* text;
    int x, y, w, h;
  };
  const Row rows[] = {
      {"Courier readout", raster::FontFace::CourierNew, "12345", 20, 30, 60, 16},
      {"Arial digits", raster::FontFace::Arial, "88", 10, 10, 50, 30},
      {"Small Fonts signed", raster::FontFace::SmallFonts, "-15", 40, 50, 30, 12},
      {"wide box, height limits", raster::FontFace::Arial, "7", 5, 5, 100, 20},
      {"tall box, width limits", raster::FontFace::CourierNew, "000", 70, 5, 24, 60},
  };
  // Red 0x20 and green 0x40 differ here, while a yellow over navy blend has red equal to green, so
  // no blended pixel can pass for ground.
  const uint32_t ground = 0xFF204060u;
  // Yellow text on navy, as 0x00BBGGRR.
  const raster::TextStyle base{.text_colour = 0x0000FFFF, .background_colour = 0x00800000};
  // The colours of `base` in canvas order: 0x0000FFFF has red and green full, and 0x00800000 has
  // only blue, at 0x80.
  const uint32_t yellow = 0xFFFFFF00u, navy = 0xFF000080u;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    raster::TextStyle style = base;
    style.face = row.face;
    raster::Image canvas(120, 80, ground);
    raster::draw_text(canvas, row.x, row.y, row.w, row.h, row.text, style);
    // Background exactly the box.
    const Ink box = ink_of(canvas, ground);
    // The background alone makes this ink, so the bounds below are those of the box and say
    // nothing about the glyphs.
    ASSERT_TRUE(box.any());
    EXPECT_EQ(box.x0, row.x);
    EXPECT_EQ(box.y0, row.y);
    // Bounds are inclusive, hence the - 1: a box at 20 that is 60 wide ends at column 79.
    EXPECT_EQ(box.x1, row.x + row.w - 1);
    EXPECT_EQ(box.y1, row.y + row.h - 1);
    // Text: a yellow over navy blend, with full yellow somewhere.
    bool full = false;
    for (uint32_t p : canvas.pixels) {
      if (p == ground || p == navy) continue;
      ASSERT_EQ(red(p), green(p));
      // Coverage c gives red 255c and blue 128(1 - c), so blue follows from red: red 51 is c = 0.2
      // and needs blue near 102.4. The slack of 1 is for rounding.
      ASSERT_NEAR(blue(p), 128 * (255 - red(p)) / 255.0, 1.0) << std::hex << p;
      full |= p == yellow;
    }
    EXPECT_TRUE(full);
    // Measured against navy and only within the box; ink_of over the canvas would count the
    // background and the ground as ink.
    Ink in;  // glyph pixels inside the box
    for (int y = row.y; y < row.y + row.h; ++y)
      for (int x = row.x; x < row.x + row.w; ++x)
        if (canvas.at(x, y) != navy) {
          in.x0 = std::min(in.x0, x), in.x1 = std::max(in.x1, x);
          in.y0 = std::min(in.y0, y), in.y1 = std::max(in.y1, y);
        }
    ASSERT_TRUE(in.any());
    // Centred (ink of the glyphs, within two pixels), and fitted: it fills
    // most of the box in one direction, within a small margin.
    const double box_cx = row.x + row.w / 2.0, box_cy = row.y + row.h / 2.0;
    // Adding 1 turns inclusive bounds into edges: ink from 22 to 77 centres on 50, as does the box
    // from 20 with width 60.
    EXPECT_NEAR((in.x0 + in.x1 + 1) / 2.0, box_cx, 2.0);
    EXPECT_NEAR((in.y0 + in.y1 + 1) / 2.0, box_cy, 2.0);
    const double fill_w = double(in.x1 - in.x0 + 1) / row.w, fill_h = double(in.y1 - in.y0 + 1) / row.h;
    // The larger ratio counts because one direction limits the size: a lone "7" in a 100 by 20 box
    // can fill the height but not the width.
    EXPECT_GE(std::max(fill_w, fill_h), 0.7) << fill_w << " " << fill_h;
  }
}

TEST(Text, NothingOutsideTheBox) {
  struct Row {
    const char* name;
    int x, y, w, h;
    bool background;
  };
  // With a zero or negative size no pixel is inside, so the whole canvas must stay ground. The
  // huge box is the opposite case: it covers the canvas, so that row only shows that drawing copes
  // with the numbers.
  const Row rows[] = {{"zero box", 10, 10, 0, 0, true},
                      {"zero width", 10, 10, 0, 20, true},
                      {"zero height", 10, 10, 30, 0, true},
                      {"negative box", 10, 10, -5, -5, true},
                      {"partly off the canvas", -10, -4, 40, 20, true},
                      {"off the canvas", 200, 10, 40, 20, true},
                      {"far off", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, true},
                      {"huge box over the canvas", -1000, -1000, INT32_MAX, INT32_MAX, true},
                      {"one pixel", 30, 30, 1, 1, true},
                      {"tiny, no background", 30, 30, 3, 2, false},
                      {"normal, no background", 20, 20, 40, 15, false}};
  const uint32_t ground = 0xFF336699u;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    raster::Image canvas(100, 60, ground);
    const raster::TextStyle style{.face = raster::FontFace::Arial, .draw_background = row.background};
    raster::draw_text(canvas, row.x, row.y, row.w, row.h, "W8g|", style);
    for (int y = 0; y < canvas.height; ++y)
      for (int x = 0; x < canvas.width; ++x) {
        // The sums need 64 bits: the "far off" row adds INT32_MAX to INT32_MAX, which overflows an
        // int.
        const bool inside = x >= row.x && y >= row.y && int64_t(x) < int64_t(row.x) + row.w &&
                            int64_t(y) < int64_t(row.y) + row.h;
        if (!inside) {
          ASSERT_EQ(canvas.at(x, y), ground) << x << "," << y;
        }
      }
  }
}

TEST(Text, NoBackgroundLeavesTheGroundBetweenGlyphs) {
  raster::Image canvas(80, 30, 0xFF0000FFu);
  raster::draw_text(canvas, 0, 0, 80, 30, "1 1",
                    {.text_colour = 0x00FFFFFF, .draw_background = false});
  int ground = 0, white = 0;
  for (uint32_t p : canvas.pixels) {
    // White and the ground both have blue at 255, so every blend of them does too; a lower value
    // means some other colour was painted.
    ASSERT_EQ(blue(p), 255u);  // white over blue
    ground += p == 0xFF0000FFu, white += p == 0xFFFFFFFFu;
  }
  // More than 1200 of the 2400 pixels must be untouched, which a filled box could not leave.
  EXPECT_GT(ground, 80 * 30 / 2);
  EXPECT_GT(white, 10);
}

TEST(Text, OnlyTheFirstLineUpToANul) {
  struct Row {
    const char* name;
    std::string_view text;
  };
  // The length 5 keeps the three NULs in the view; built from the literal alone it would hold just
  // "12".
  const Row rows[] = {{"trailing NULs", std::string_view("12\0\0\0", 5)},
                      {"second line", "12\r\n99"},
                      {"newline", "12\n"}};
  const raster::TextStyle style{.face = raster::FontFace::CourierNew};
  raster::Image expected(60, 20, 0xFF000000u);
  raster::draw_text(expected, 0, 0, 60, 20, "12", style);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    raster::Image canvas(60, 20, 0xFF000000u);
    raster::draw_text(canvas, 0, 0, 60, 20, row.text, style);
    // Comparing whole pictures also catches cut-off characters that are not drawn but still shift
    // or shrink the "12".
    EXPECT_EQ(canvas.pixels, expected.pixels);
  }
  // Blank text: the background alone.
  raster::Image blank(60, 20, 0xFF0000FFu);
  // The canvas starts blue and the background is black, so an early return on blank text would
  // leave blue pixels behind.
  raster::draw_text(blank, 0, 0, 60, 20, "   ", {.background_colour = 0x00000000});
  for (uint32_t p : blank.pixels) ASSERT_EQ(p, 0xFF000000u);
}

TEST(Text, LongerTextIsSmaller) {
  const raster::TextStyle style{.face = raster::FontFace::CourierNew};
  const int one = raster::fitted_text_size(60, 20, "1", style);
  // In a fixed-pitch face five characters need five times the width of one, so the same box must
  // give a smaller size.
  const int five = raster::fitted_text_size(60, 20, "12345", style);
  EXPECT_GT(one, 0);
  EXPECT_GT(five, 0);
  EXPECT_LT(five, one);
  // A box without area has no size that fits, and the answer is 0.
  EXPECT_EQ(raster::fitted_text_size(0, 0, "1", style), 0);
}

// A readout sized to a sample keeps one size whatever its text: "   -6" in a
// proportional face would otherwise be drawn larger than "99999".
TEST(Text, SizeSampleKeepsOneSize) {
  raster::TextStyle style;
  style.face = raster::FontFace::Arial;
  // With a background ink_of would return the full box for both texts, and the heights would agree
  // whatever the glyph size.
  style.draw_background = false;
  style.size_sample = "00000";
  int heights[2] = {};
  const char* texts[] = {"   -6", "99999"};
  for (int i = 0; i < 2; ++i) {
    raster::Image canvas(40, 30, 0);  // the width limits "99999"
    raster::draw_text(canvas, 0, 0, 40, 30, texts[i], style);
    Ink ink = ink_of(canvas, 0);
    ASSERT_TRUE(ink.any()) << texts[i];
    heights[i] = ink.y1 - ink.y0 + 1;
  }
  // The minus sign lies within the height of the digits, so both heights are digit heights; one
  // pixel allows for the different shapes of 6 and 9.
  EXPECT_NEAR(heights[0], heights[1], 1);
}

TEST(Text, DimmedAtNight) {
  raster::Image canvas(60, 20, 0xFF000000u);
  raster::draw_text(canvas, 0, 0, 60, 20, "8", {.text_colour = 0x00FFFFFF, .background_colour = 0x00404040},
                    {.brightness = 0.5f});
  uint32_t brightest = 0;
  // Text and background are both grey, so red alone tells the brightness, and the black ground
  // cannot raise the maximum.
  for (uint32_t p : canvas.pixels) brightest = std::max(brightest, red(p));
  EXPECT_NEAR(brightest, 128, 1);
  // The corner is clear of the centred glyph and shows the background: 0x40 is 64, halved to 32.
  // White goes from 255 to about 128 in the same way.
  EXPECT_NEAR(red(canvas.at(0, 0)), 32, 1);
}

// Several readouts in one picture, written larger for a person to look at:
// each box holds only its own text, in its own colours over its background
// (or over the canvas where it has none), centred across the box; nothing
// lands outside the boxes.
TEST(Pictures, Text) {
  struct Row {
    const char* name;
    int x, y, w, h;
    const char* text;
    raster::TextStyle style;
    double reach = 0.97;  // how close the inkiest pixel comes to the text colour, 0 to 1
  };
  // The boxes must not overlap and must lie within the canvas, since the checks below read each
  // box as if nothing else had drawn there.
  const Row rows[] = {
      {"Courier readout", 10, 10, 80, 20, "12345", {.face = raster::FontFace::CourierNew}},
      {"Small Fonts, yellow on navy", 110, 10, 40, 20, "-15",
       {.face = raster::FontFace::SmallFonts, .text_colour = 0x0000FFFF, .background_colour = 0x00400000}},
      {"Arial, orange, no background", 10, 45, 180, 30, "ALT 1250",
       {.face = raster::FontFace::Arial, .text_colour = 0x000080FF, .draw_background = false}},
      {"small Courier", 10, 85, 60, 12, "0.0", {.face = raster::FontFace::CourierNew}},
      // Squeezed into 25 pixels, its strokes are thinner than a pixel.
      {"too wide for its box", 80, 85, 25, 25, "WWWWW", {.face = raster::FontFace::Arial}, 0.4},
  };
  const uint32_t ground = 0xFF202020u;
  std::filesystem::create_directories(picture_path(""));
  raster::Image canvas(200, 120, ground);
  // All rows are drawn before any is checked, so text spilling into another row's box shows up
  // there.
  for (const Row& row : rows) raster::draw_text(canvas, row.x, row.y, row.w, row.h, row.text, row.style);
  std::string error;
  // Only the written copy is enlarged, four times each way; the checks read the original canvas.
  // Writing first leaves a picture to look at even when they fail.
  ASSERT_TRUE(raster::write_png(picture_path("text.png"), raster::scale_image(canvas, 800, 480), error)) << error;

  // 0x00BBGGRR as in the records, to the canvas's 0xAARRGGBB.
  const auto opaque = [](uint32_t bgr) { return argb(255, bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); };
  const auto inside = [](const Row& row, int x, int y) {
    return x >= row.x && y >= row.y && x < row.x + row.w && y < row.y + row.h;
  };
  int outside = 0;
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x) {
      bool in_a_box = false;
      for (const Row& row : rows) in_a_box |= inside(row, x, y);
      outside += !in_a_box && canvas.at(x, y) != ground;
    }
  EXPECT_EQ(outside, 0) << "pixels drawn outside every box";

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Without a background the canvas shows through, so the colour under the text is the ground.
    const uint32_t under = row.style.draw_background ? opaque(row.style.background_colour) : ground;
    const uint32_t ink = opaque(row.style.text_colour);
    EXPECT_EQ(canvas.at(row.x, row.y), under) << "top-left corner";
    EXPECT_EQ(canvas.at(row.x + row.w - 1, row.y + row.h - 1), under) << "bottom-right corner";
    int strays = 0, x0 = 1 << 30, x1 = -1;
    double strongest = 0;  // how far the inkiest pixel goes from `under` to `ink`, 0 to 1
    for (int y = row.y; y < row.y + row.h; ++y)
      for (int x = row.x; x < row.x + row.w; ++x) {
        const uint32_t p = canvas.at(x, y);
        // Every channel lies between the one under the text and the text's own.
        for (int shift : {0, 8, 16}) {
          const int v = int(p >> shift & 0xFF), a = int(under >> shift & 0xFF), b = int(ink >> shift & 0xFF);
          // Either end may be the larger, hence min and max. For orange over the ground, green
          // runs from 0x20 to 0x80, so 31 to 129 passes with the slack of 1.
          strays += v < std::min(a, b) - 1 || v > std::max(a, b) + 1;
        }
        // Text and underlying colour must differ in every row, as their distance is the divisor.
        strongest = std::max(strongest, 1 - channel_distance(p, ink) / double(channel_distance(under, ink)));
        // The comma joins both updates into one statement, so the condition guards x1 as well as
        // x0.
        if (p != under) x0 = std::min(x0, x), x1 = std::max(x1, x);
      }
    EXPECT_EQ(strays, 0) << "channels that are neither the text's nor what lies under it";
    EXPECT_GE(strongest, row.reach) << "text colour";
    // With no text x0 is still 1 << 30 and x1 is -1, and the centre below would mean nothing.
    ASSERT_GE(x1, x0) << "no text drawn";
    EXPECT_NEAR((x0 + x1 + 1) / 2.0, row.x + row.w / 2.0, 2.0) << "text centred across its box";
  }
}

}  // namespace
