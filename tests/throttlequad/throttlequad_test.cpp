// The throttle quadrant, loaded from its module file through the host: the
// lever values a drag sends, the two areas, the levers following the pointer
// through the sim model, and the bitmaps.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"
#include "host/sim_model.h"

namespace {

constexpr uint32_t kLeftEvent = 65820, kRightEvent = 65821;

// Only the module is loaded up front; each test places the gauge itself, as several need other
// widths. gauge_ is null until place() has run, so press() and sent() must come after it.
class Throttle : public ::testing::Test {
 protected:
  void SetUp() override { module_ = &host_.load(GAUGESET_MODULE_DIR "/throttlequad.so"); }

  // Width 0 stands for the design size, 126 columns. Every call points gauge_ at the new gauge, so
  // a test that places several removes the old one first.
  host::Gauge& place(int width = 0) {
    gauge_ = &host_.place(*module_, {.width = width});
    return *gauge_;
  }

  // The events a press at (x, y), held still and released, fires.
  std::vector<host::KeyEvent> press(int x, int y) {
    // Clearing first means that the result holds this press alone. The release ends the drag,
    // which would otherwise hold on to its lever during the next press.
    host_.clear_key_events();
    gauge_->mouse().press(x, y);
    gauge_->mouse().release(x, y);
    return host_.key_events();
  }

  // The single value a press at (x, y) sends with `event`, if it sends one.
  std::optional<uint32_t> sent(int x, int y, uint32_t event) {
    auto events = press(x, y);
    // No event, more than one, or the other lever's event all come back as nullopt, which equals
    // no expected value, so one comparison in the caller checks both lever and value.
    if (events.size() != 1 || events[0].id != event) return std::nullopt;
    return events[0].value;
  }

  raster::IndexedBitmap bitmap(uint32_t id) {
    raster::IndexedBitmap b;
    std::string error;
    EXPECT_TRUE(module_->bitmap(id, b, error)) << id << ": " << error;
    return b;
  }

  host::Host host_;
  host::Module* module_ = nullptr;
  host::Gauge* gauge_ = nullptr;
};

TEST_F(Throttle, RecordsAsDeclared) {
  place();
  EXPECT_STREQ(gauge_->header()->name, "throttlequad");
  EXPECT_EQ(gauge_->header()->design_width, 126u);
  ElementHeader* root = gauge_->root();
  EXPECT_EQ(root->kind, kElementStatic);
  EXPECT_EQ(root->bitmap, 500u);
  struct Row {
    const char* name;
    ElementHeader* element;
    uint32_t bitmap;
    int x, y;
    uint32_t token;
    double y_scale;
    size_t children;
  };
  ElementHeader* left_crossbar = root->children[0];
  ElementHeader* right_crossbar = root->children[1];
  ASSERT_EQ(root->children[2], nullptr);
  // The scales turn full travel, 16383, into pixels: just under 17 down for a crossbar and just
  // under 60 up for a grip. A grip is a child of its crossbar, yet its position counts from the
  // gauge's corner and it does not ride along with the crossbar's movement.
  const Row rows[] = {
      {"left_crossbar", left_crossbar, 300, 27, 18, 128, 17.0 / 16384, 1},
      {"left_grip", left_crossbar->children[0], 100, 0, 50, 128, -60.0 / 16384, 0},
      {"right_crossbar", right_crossbar, 400, 65, 18, 163, 17.0 / 16384, 1},
      {"right_grip", right_crossbar->children[0], 200, 65, 50, 163, -60.0 / 16384, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The cast relies on the header being the slider's first member and on the element really
    // being a slider, which the kind check on the next line tests.
    auto* s = reinterpret_cast<SliderElement*>(r.element);
    EXPECT_EQ(s->header.kind, kElementSlider);
    EXPECT_EQ(s->header.bitmap, r.bitmap);
    EXPECT_EQ(s->header.position.x, r.x);
    EXPECT_EQ(s->header.position.y, r.y);
    EXPECT_EQ(s->header.image_flags, kImageTransparent | kImageErase);
    EXPECT_EQ(s->header.failures, nullptr);
    EXPECT_EQ(s->x_source.token, 0u);
    EXPECT_EQ(s->x_scale, 0.0);
    EXPECT_EQ(s->y_source.token, r.token);
    EXPECT_EQ(s->y_scale, r.y_scale);
    EXPECT_EQ(s->x_callback, nullptr);
    EXPECT_EQ(s->y_callback, nullptr);
    // Child lists end with a null entry, and an element without children may have no list at all;
    // both give a count of 0.
    size_t n = 0;
    while (s->header.children && s->header.children[n]) ++n;
    EXPECT_EQ(n, r.children);
  }
  EXPECT_EQ(gauge_->mouse().list()[0].help_id, 0xA428u);
  ASSERT_EQ(gauge_->mouse().child_count(), 2);
}

// The value is (60 - y) * 16383 / 60 with the fraction dropped: row 1 gives 59 * 16383 / 60 =
// 16109.95, sent as 16109, and row 30 gives 8191.5, sent as 8191. From row 60 down to the end of
// the area at row 69 it stays 0.
TEST_F(Throttle, RowsSendTheirLeverValuesAtDesignSize) {
  place();
  struct Row {
    int y;
    uint32_t value;
  } rows[] = {{0, 16383}, {1, 16109}, {30, 8191}, {45, 4095}, {59, 273}, {60, 0}, {61, 0},
              {65, 0},    {69, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE("y = " + std::to_string(r.y));
    EXPECT_EQ(sent(10, r.y, kLeftEvent), r.value);
    EXPECT_EQ(sent(100, r.y, kRightEvent), r.value) << "the right lever sends the same";
  }
}

// The travel is a third of the shown height: 30 rows of 90 at half size and 120 of 360 at double.
// Half way along it, at 15 or at 60, the value is 8191 as at the design size.
TEST_F(Throttle, HalfAndDoubleSizeScaleTheTravel) {
  struct Row {
    const char* name;
    int width, y;
    uint32_t value;
  } rows[] = {{"half, y 15", 63, 15, 8191},     {"half, y 30", 63, 30, 0},
              {"half, y 0", 63, 0, 16383},      {"double, y 60", 252, 60, 8191},
              {"double, y 120", 252, 120, 0},   {"double, y 0", 252, 0, 16383}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    place(r.width);
    auto* root = reinterpret_cast<StaticElement*>(gauge_->root());
    EXPECT_EQ(root->image->height, r.width == 63 ? 90 : 360);
    EXPECT_EQ(sent(1, r.y, kLeftEvent), r.value);
    EXPECT_EQ(sent(r.width - 1, r.y, kRightEvent), r.value);
    host_.remove(*gauge_);
  }
}

TEST_F(Throttle, ColumnsAndRowsOfTheTwoAreas) {
  place();
  EXPECT_EQ(sent(62, 30, kLeftEvent), 8191u) << "column 62 is the left lever's";
  EXPECT_EQ(sent(63, 30, kRightEvent), 8191u) << "column 63 is the right lever's";
  EXPECT_EQ(sent(0, 0, kLeftEvent), 16383u);
  EXPECT_EQ(sent(125, 69, kRightEvent), 0u);
  // Rows 70 and below, and everything off the gauge, call nothing.
  for (auto [x, y] : {std::pair{10, 70}, {100, 70}, {62, 120}, {63, 179}, {125, 179}, {126, 10},
                      {-1, 10}, {10, -1}, {10, 180}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_TRUE(press(x, y).empty());
  }
  // Over the whole gauge the help is the gauge's; the hand only over the areas.
  for (auto [x, y, cursor] : {std::tuple{10, 10, 5}, {120, 69, 5}, {10, 70, -1}, {125, 179, -1}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    gauge_->mouse().move(x, y);
    EXPECT_EQ(gauge_->mouse().hover().help_id, 0xA428u);
    EXPECT_EQ(gauge_->mouse().hover().cursor, cursor);
  }
}

TEST_F(Throttle, NeighbouringAreasShareNoPixelAtAnySize) {
  // Width 100 is the awkward one: the 70-row areas scale to 70 * 100 / 126 = 55.6 rows, so their
  // edge has to be rounded.
  for (int width : {126, 63, 252, 100}) {
    SCOPED_TRACE("width " + std::to_string(width));
    place(width);
    host::MouseDispatcher& mouse = gauge_->mouse();
    auto left = mouse.shown_box(0), right = mouse.shown_box(1);
    EXPECT_EQ(left.right, right.left) << "they meet";
    for (int y = 0; y < gauge_->shown_height(); ++y)
      for (int x = 0; x < gauge_->shown_width(); ++x) {
        // The boxes leave out their right and bottom edges, so equal values for left.right and
        // right.left mean that the areas touch without sharing a column.
        bool in_left = x >= left.left && x < left.right && y >= left.top && y < left.bottom;
        bool in_right = x >= right.left && x < right.right && y >= right.top && y < right.bottom;
        ASSERT_FALSE(in_left && in_right) << x << "," << y;
      }
    // Each press on the seam calls exactly one lever.
    for (int y : {0, left.bottom - 1}) {
      EXPECT_EQ(press(left.right - 1, y).size(), 1u);
      EXPECT_EQ(press(left.right - 1, y)[0].id, kLeftEvent);
      EXPECT_EQ(press(right.left, y)[0].id, kRightEvent);
      EXPECT_TRUE(press(right.left, left.bottom).empty());
    }
    host_.remove(*gauge_);
  }
}

// A drag stays with its lever wherever the pointer goes; above the gauge the
// lever is at full travel, below at none. Pointers far outside the gauge do not
// overflow the value's arithmetic.
TEST_F(Throttle, DragOutsideTheGaugeClampsWithoutOverflow) {
  place();
  struct Row {
    const char* name;
    int y;
    uint32_t value;
  } rows[] = {{"one row above", -1, 16383},
              {"far above (32 bits would wrap below zero)", -50000, 16383},
              {"most negative", INT_MIN, 16383},
              {"far below (32 bits would wrap above zero)", 50000, 0},
              {"most positive", INT_MAX, 0},
              {"back in the travel", 30, 8191}};
  host::MouseDispatcher& mouse = gauge_->mouse();
  // Starts on row 60, where the value is 0, and takes hold of the left lever. The moves go to
  // column 500, far past the right lever, yet must still send the left lever's event.
  mouse.press(10, 60);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each move has to send exactly one event, so those of the row before are cleared first.
    host_.clear_key_events();
    mouse.move(500, r.y);
    ASSERT_EQ(host_.key_events().size(), 1u);
    EXPECT_EQ(host_.key_events()[0].id, kLeftEvent);
    EXPECT_EQ(host_.key_events()[0].value, r.value);
  }
  mouse.release(500, 30);
}

// The travel comes from the height of the root's image, so with a height of zero or below there is
// no travel to place the pointer on. The test overwrites the height in the live gauge and then
// puts back 180; the 8191 that follows shows that the height is read anew at each press.
TEST_F(Throttle, NoPositiveHeightSendsNothing) {
  place();
  auto* root = reinterpret_cast<StaticElement*>(gauge_->root());
  for (int32_t height : {0, -1, INT_MIN}) {
    SCOPED_TRACE("height " + std::to_string(height));
    root->image->height = height;
    EXPECT_TRUE(press(10, 30).empty());
    EXPECT_TRUE(press(100, 30).empty());
  }
  root->image->height = 180;
  EXPECT_EQ(sent(10, 30, kLeftEvent), 8191u);
}

// Topmost drawn row of a picture column, or -1.
int top_row(const raster::Image& p, int x) {
  // A pixel counts as drawn when its alpha is not 0, so a column where everything is transparent
  // gives -1.
  for (int y = 0; y < p.height; ++y)
    if (p.at(x, y) >> 24) return y;
  return -1;
}

// With a sim that sets the lever's token to the value sent, the grip's top
// edge (bitmap row 3, at y 50 + 3 at value 0) follows the pointer row for row.
TEST_F(Throttle, GripsFollowThePointerPixelForPixel) {
  host::SimModel sim;
  sim.attach(host_);
  place();
  // The right grip is 63 wide and starts at column 65, so bitmap column 25 mirrors to 62 - 25 = 37
  // and is shown at 65 + 37 = 102.
  struct Lever {
    const char* name;
    int press_x, column;  // column 25 of the left grip, its mirror 102 of the right
    uint32_t token;
  } levers[] = {{"left", 20, 25, 128}, {"right", 110, 102, 163}};
  for (const Lever& lever : levers) {
    SCOPED_TRACE(lever.name);
    gauge_->mouse().press(lever.press_x, 69);
    for (int y = 69; y >= -3; --y) {
      SCOPED_TRACE("pointer row " + std::to_string(y));
      gauge_->mouse().move(lever.press_x, y);
      gauge_->cycle();
      // The top edge rests at row 53 until the pointer rises above row 60, then moves up one row
      // for each pointer row: at 30 it is 53 - 30 = 23, which is y - 7. Above pointer row 7 the
      // edge has left the picture and the grip is cut off, so the first drawn row stays 0.
      int expected = y >= 60 ? 53 : y - 7;
      EXPECT_EQ(top_row(gauge_->picture(), lever.column), expected < 0 ? 0 : expected);
    }
    gauge_->mouse().release(lever.press_x, -3);
    EXPECT_EQ(host_.variables().get(lever.token), 16383.0);
  }
}

TEST_F(Throttle, NothingMovesUntilTheTokenChanges) {
  place();  // no sim: events are fired, tokens stay
  gauge_->cycle();
  // A copy, because the cycles below draw the gauge's picture again and a reference would change
  // with it.
  raster::Image before = gauge_->picture();
  gauge_->mouse().press(10, 0);
  gauge_->mouse().move(10, 10);
  gauge_->cycle();
  EXPECT_EQ(gauge_->picture().pixels, before.pixels);
  // Setting the token by hand does what a sim would do in answer to the event, and only then does
  // the grip move: the gauge draws from tokens, not from the pointer.
  host_.variables().set(128, 16383);
  gauge_->cycle();
  EXPECT_NE(gauge_->picture().pixels, before.pixels);
  EXPECT_EQ(top_row(gauge_->picture(), 25), 0) << "the grip's top rows lie above the gauge";
}

// ---- bitmaps --------------------------------------------------------------------

bool black(const raster::IndexedBitmap& b, int x, int y) {
  // Looks at the colour and not at the index, so it holds wherever black sits in the palette.
  return b.palette[b.indexes[size_t(y) * b.width + x]] == 0;
}

// True when every pixel of the rectangle is (or, with `want_black` false, none is) pure black.
bool all(const raster::IndexedBitmap& b, int x0, int y0, int x1, int y1, bool want_black) {
  // The corners x1 and y1 are included. A single pixel of the wrong kind is enough for false, so
  // with want_black false the rectangle has to be solid, without any transparent hole.
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (black(b, x, y) != want_black) return false;
  return true;
}

TEST_F(Throttle, RightPiecesAreExactMirrorsOnTheSamePalette) {
  for (auto [left_id, right_id] : {std::pair{100u, 200u}, {300u, 400u}}) {
    SCOPED_TRACE(std::to_string(right_id));
    raster::IndexedBitmap l = bitmap(left_id), r = bitmap(right_id);
    ASSERT_EQ(l.width, r.width);
    ASSERT_EQ(l.height, r.height);
    EXPECT_EQ(l.palette, r.palette);
    // With the palettes equal, comparing indexes is as strict as comparing colours. Column x pairs
    // with width - 1 - x, so 0 goes with 62 in a grip.
    for (int y = 0; y < l.height; ++y)
      for (int x = 0; x < l.width; ++x)
        ASSERT_EQ(l.indexes[size_t(y) * l.width + x], r.indexes[size_t(y) * r.width + (r.width - 1 - x)])
            << x << "," << y;
  }
}

TEST_F(Throttle, BitmapsHaveTheirSizesAndShapes) {
  raster::IndexedBitmap bg = bitmap(500), grip = bitmap(100), bar = bitmap(300);
  ASSERT_EQ(bg.width, 126);
  ASSERT_EQ(bg.height, 180);
  EXPECT_TRUE(all(bg, 0, 0, 125, 179, true)) << "background pure black throughout";
  ASSERT_EQ(grip.width, 63);
  ASSERT_EQ(grip.height, 107);
  ASSERT_EQ(bar.width, 36);
  ASSERT_EQ(bar.height, 90);

  // Black areas are the ones that will be transparent. Columns 0 and 1 of the grip must be empty
  // because the mirrored piece covers columns 65 to 127 while the gauge ends at 125, so its last
  // two columns are never seen and the two levers would otherwise look different.
  struct Row {
    const char* name;
    const raster::IndexedBitmap& b;
    int x0, y0, x1, y1;
    bool black;
  } rows[] = {
      {"grip: rows 0 to 2 empty", grip, 0, 0, 62, 2, true},
      {"grip: columns 0 and 1 empty (beyond the gauge when mirrored)", grip, 0, 0, 1, 106, true},
      {"grip: across the top to the right edge", grip, 15, 3, 62, 29, false},
      {"grip: nothing right of the body", grip, 40, 31, 62, 94, true},
      {"grip: body below the grip", grip, 8, 30, 18, 95, false},
      {"grip: foot along the bottom", grip, 3, 100, 62, 106, false},
      {"bar: row 0 empty", bar, 0, 0, 35, 0, true},
      {"bar: cross bar rows 1 to 16, to the right edge", bar, 0, 1, 35, 16, false},
      {"bar: rod, columns 0 to 3", bar, 0, 17, 3, 44, false},
      {"bar: nothing beside the rod", bar, 4, 17, 35, 44, true},
      {"bar: block, columns 0 to 17", bar, 0, 45, 17, 89, false},
      {"bar: nothing beside the block", bar, 18, 45, 35, 89, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(all(r.b, r.x0, r.y0, r.x1, r.y1, r.black));
  }
}

}  // namespace
