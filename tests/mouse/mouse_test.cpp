// The mouse dispatcher over hand-made lists: areas measured against the shown
// size, hover, the two trigger actions, registration, and bounded list walks.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "host/mouse.h"

namespace {

struct Call {
  std::string what;  // "event" or "callback N"
  int32_t x = 0, y = 0;
  uint32_t number = 0;  // event id, or the callback's flags
  uint32_t value = 0;
};
std::vector<Call>* g_calls = nullptr;

template <int N>
int32_t GAUGE_API record(MousePoint* p, uint32_t flags) {
  g_calls->push_back({"callback " + std::to_string(N), p->x, p->y, flags, 0});
  return 0;
}

// Root 100 x 60: a drag area (0,0,50,30) and its neighbour (50,0,50,30), a
// single-press area (10,40,20,10) firing event 7 with help 0x55, parent help 0x99.
MouseRect g_list[] = {
    {.kind = kMouseParent, .box = {0, 0, 0, 0}, .cursor = -1, .help_id = 0x99},
    {.kind = kMouseChild, .box = {0, 0, 50, 30}, .cursor = 5, .mouse_flags = kMouseLeftDrag,
     .callback = record<1>},
    {.kind = kMouseChild, .box = {50, 0, 50, 30}, .cursor = 1, .mouse_flags = kMouseLeftDrag,
     .callback = record<2>},
    {.kind = kMouseChild, .box = {10, 40, 20, 10}, .cursor = 2, .help_id = 0x55,
     .mouse_flags = kMouseLeftSingle, .event_id = 7},
    {.kind = kMouseEnd, .box = {0, 0, 0, 0}, .cursor = -1},
    {.kind = kMouseTerminator, .box = {0, 0, 0, 0}, .cursor = -1},
};
int32_t g_root_size[2] = {100, 60};

class Mouse : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = &calls_;
    mouse_.fire_event = [this](uint32_t id, uint32_t value) { calls_.push_back({"event", 0, 0, id, value}); };
  }
  void TearDown() override { g_calls = nullptr; }

  // Installed and registered, shown at w x h.
  void place(int w = 100, int h = 60) {
    mouse_.set_geometry(w, h, 100, 60);
    mouse_.install(g_list, nullptr, g_root_size);
    mouse_.register_list(g_list);
  }

  host::MouseDispatcher mouse_;
  std::vector<Call> calls_;
};

TEST_F(Mouse, HoverOffersChildCursorAndHelpElseTheParents) {
  place();
  struct Row {
    const char* name;
    int x, y;
    bool over;
    int32_t cursor;
    uint32_t help;
    int child;
  } rows[] = {
      {"first drag area", 0, 0, true, 5, 0x99, 0},
      {"its last pixel", 49, 29, true, 5, 0x99, 0},
      {"second drag area", 50, 29, true, 1, 0x99, 1},
      {"area with its own help", 29, 49, true, 2, 0x55, 2},
      {"below the drag areas, no child", 40, 30, true, -1, 0x99, -1},
      {"gauge's last pixel", 99, 59, true, -1, 0x99, -1},
      {"right of the gauge", 100, 10, false, -1, 0, -1},
      {"above the gauge", 10, -1, false, -1, 0, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    mouse_.move(r.x, r.y);
    host::HoverInfo h = mouse_.hover();
    EXPECT_EQ(h.over_gauge, r.over);
    EXPECT_EQ(h.cursor, r.cursor);
    EXPECT_EQ(h.help_id, r.help);
    EXPECT_EQ(h.child, r.child);
  }
  EXPECT_TRUE(calls_.empty()) << "hovering triggers nothing";
}

TEST_F(Mouse, SinglePressTriggersOncePerPressWithValueZero) {
  place();
  mouse_.press(15, 45);
  mouse_.move(16, 46);
  mouse_.move(20, 48);
  mouse_.release(20, 48);
  mouse_.move(21, 48);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].what, "event");
  EXPECT_EQ(calls_[0].number, 7u);
  EXPECT_EQ(calls_[0].value, 0u);
  mouse_.press(15, 45);
  mouse_.release(15, 45);
  EXPECT_EQ(calls_.size(), 2u) << "a second press triggers again";
}

TEST_F(Mouse, DragTriggersOnPressAndEveryMoveAndStaysWithItsArea) {
  place();
  mouse_.press(10, 5);
  mouse_.move(12, 6);
  mouse_.move(70, 10);     // over the neighbour: still the first area
  mouse_.move(-5, -40);    // off the gauge: still the first area
  mouse_.release(-5, -40);
  mouse_.move(20, 20);     // button up: nothing
  ASSERT_EQ(calls_.size(), 4u);
  const int32_t xs[] = {10, 12, 70, -5}, ys[] = {5, 6, 10, -40};
  for (size_t i = 0; i < calls_.size(); ++i) {
    SCOPED_TRACE("call " + std::to_string(i));
    EXPECT_EQ(calls_[i].what, "callback 1");
    EXPECT_EQ(calls_[i].x, xs[i]);
    EXPECT_EQ(calls_[i].y, ys[i]);
    EXPECT_EQ(calls_[i].number, kMouseLeftDrag);
  }
}

TEST_F(Mouse, PressOutsideEveryChildTriggersNothing) {
  place();
  for (auto [x, y] : {std::pair{40, 30}, {5, 45}, {30, 45}, {15, 50}, {99, 59}, {-1, 0}, {100, 0}}) {
    SCOPED_TRACE("press at " + std::to_string(x) + "," + std::to_string(y));
    mouse_.press(x, y);
    mouse_.move(x + 1, y);
    mouse_.release(x + 1, y);
  }
  EXPECT_TRUE(calls_.empty());
}

TEST_F(Mouse, NothingTriggersBeforeRegisterOrAfterUnregister) {
  mouse_.set_geometry(100, 60, 100, 60);
  mouse_.install(g_list, nullptr, g_root_size);
  mouse_.press(15, 45);
  mouse_.release(15, 45);
  mouse_.move(15, 45);
  EXPECT_FALSE(mouse_.hover().over_gauge);
  EXPECT_TRUE(calls_.empty()) << "installed, not registered";

  mouse_.register_list(g_list);
  mouse_.press(10, 5);
  mouse_.unregister_list(g_list);
  mouse_.move(11, 5);  // the drag ends with the registration
  mouse_.press(15, 45);
  mouse_.release(15, 45);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].what, "callback 1");
  EXPECT_FALSE(mouse_.hover().over_gauge);

  MouseRect other[] = {{.kind = kMouseTerminator}};
  mouse_.register_list(other);  // not the installed list
  mouse_.press(15, 45);
  EXPECT_EQ(calls_.size(), 1u);
}

// At any shown size every pixel of the gauge belongs to at most one area, and
// areas that meet at design size still meet: no gap opens between them.
TEST_F(Mouse, ScaledBoxesShareNoPixelAndLeaveNoGap) {
  struct Size {
    int w, h;
  } sizes[] = {{100, 60}, {50, 30}, {200, 120}, {33, 20}, {77, 41}, {151, 97}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
    place(s.w, s.h);
    auto a = mouse_.shown_box(0), b = mouse_.shown_box(1);
    EXPECT_EQ(a.right, b.left) << "the two drag areas meet";
    EXPECT_EQ(a.left, 0);
    EXPECT_EQ(b.right, s.w);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        int owners = 0;
        for (int c = 0; c < mouse_.child_count(); ++c) {
          auto box = mouse_.shown_box(c);
          owners += x >= box.left && x < box.right && y >= box.top && y < box.bottom;
        }
        ASSERT_LE(owners, 1) << "pixel " << x << "," << y;
      }
  }
}

TEST_F(Mouse, CallbackGetsShownPixelsFromTheGaugeCorner) {
  place(200, 120);  // double size
  mouse_.press(99, 59);   // design (49,29): first area
  mouse_.release(99, 59);
  mouse_.press(100, 0);   // design (50,0): second area
  mouse_.release(100, 0);
  mouse_.press(30, 95);   // design (15,47.5): the single-press area
  ASSERT_EQ(calls_.size(), 3u);
  EXPECT_EQ(calls_[0].what, "callback 1");
  EXPECT_EQ(calls_[0].x, 99);
  EXPECT_EQ(calls_[0].y, 59);
  EXPECT_EQ(calls_[1].what, "callback 2");
  EXPECT_EQ(calls_[1].x, 100);
  EXPECT_EQ(calls_[2].what, "event");
}

TEST_F(Mouse, ListWalkStopsAtTheTerminatorOrTheBound) {
  // Records after the terminator are never read as areas.
  MouseRect short_list[] = {
      {.kind = kMouseParent, .cursor = -1},
      {.kind = kMouseTerminator, .cursor = -1},
      {.kind = kMouseChild, .box = {0, 0, 100, 60}, .cursor = 5, .mouse_flags = kMouseLeftSingle,
       .event_id = 9},
  };
  mouse_.install(short_list, nullptr, g_root_size);
  mouse_.register_list(short_list);
  EXPECT_EQ(mouse_.child_count(), 0);
  mouse_.press(5, 5);
  EXPECT_TRUE(calls_.empty());

  // A list without end or terminator is read no further than the bound.
  std::vector<MouseRect> endless(host::MouseDispatcher::kMaxRecords + 40,
                                 MouseRect{.kind = kMouseChild, .box = {0, 0, 1, 1}, .cursor = 5});
  endless[0].kind = kMouseParent;
  mouse_.install(endless.data(), nullptr, g_root_size);
  EXPECT_EQ(mouse_.child_count(), host::MouseDispatcher::kMaxRecords - 1);

  // Without a size from install or a geometry nothing is over the gauge.
  host::MouseDispatcher bare;
  bare.install(g_list, nullptr, nullptr);
  bare.register_list(g_list);
  bare.move(1, 1);
  EXPECT_FALSE(bare.hover().over_gauge);
}

}  // namespace
