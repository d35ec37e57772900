// The yoke toggle button, loaded from its module file through the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"

namespace {

constexpr uint32_t kYokeEvent = 65908;

class Yoke : public ::testing::Test {
 protected:
  void SetUp() override {
    // Switched on before the module loads, so that the log holds the calls made while the gauge is
    // installed; the registration test reads them.
    host_.log_services = true;
    module_ = &host_.load(GAUGESET_MODULE_DIR "/yoketoggle.so");
    gauge_ = &host_.place(*module_);
  }
  // Counts this one event id only, over the host's whole life in the test.
  size_t yoke_events() const {
    size_t n = 0;
    for (const host::KeyEvent& e : host_.key_events()) n += e.id == kYokeEvent;
    return n;
  }

  host::Host host_;
  host::Module* module_ = nullptr;
  host::Gauge* gauge_ = nullptr;
};

TEST_F(Yoke, RecordsAsDeclared) {
  GaugeHeader* h = gauge_->header();
  EXPECT_STREQ(h->name, "yoketogglee");
  EXPECT_EQ(h->design_width, 19u);
  ElementHeader* root = gauge_->root();
  EXPECT_EQ(root->kind, kElementStatic);
  EXPECT_EQ(root->bitmap, 0x1000u);
  EXPECT_EQ(root->image_flags, kImageTransparent);
  EXPECT_EQ(root->children, nullptr);
  EXPECT_EQ(root->failures, nullptr);

  const host::MouseDispatcher& mouse = gauge_->mouse();
  // Fatal on failure, because child(0) is read below.
  ASSERT_EQ(mouse.child_count(), 1);
  const MouseRect* list = mouse.list();
  EXPECT_EQ(list[0].kind, kMouseParent);
  EXPECT_EQ(list[0].help_id, 0x98CCu);
  EXPECT_EQ(list[0].cursor, -1);
  const MouseRect* button = mouse.child(0);
  EXPECT_EQ(button->box.x, 0);
  EXPECT_EQ(button->box.y, 0);
  EXPECT_EQ(button->box.width, 19);
  EXPECT_EQ(button->box.height, 19);
  EXPECT_EQ(button->cursor, 5);
  // The button has no help id of its own; the hover test expects the parent's 0x98CC over it.
  EXPECT_EQ(button->help_id, 0u);
  EXPECT_EQ(button->mouse_flags, kMouseLeftSingle);
  EXPECT_EQ(button->event_id, kYokeEvent);
  EXPECT_EQ(button->callback, nullptr);
  // One parent and one button come first, so the end mark is at index 2 and the terminator at 3.
  EXPECT_EQ(list[2].kind, kMouseEnd);
  EXPECT_EQ(list[3].kind, kMouseTerminator);
}

TEST_F(Yoke, OnePressFiresTheEventOnceWithNoModuleCode) {
  // Drops the calls logged during SetUp, so the check for an empty log covers the press alone.
  host_.service_log().clear();
  host::MouseDispatcher& mouse = gauge_->mouse();
  // The box is 19 wide from 0, so 18 is its last pixel.
  mouse.press(18, 18);
  // Has to stop the test on failure, as the next lines index the first event.
  ASSERT_EQ(host_.key_events().size(), 1u);
  EXPECT_EQ(host_.key_events()[0].id, kYokeEvent);
  EXPECT_EQ(host_.key_events()[0].value, 0u);
  EXPECT_TRUE(host_.service_log().empty()) << "the host fires it; the module calls nothing";

  // Holding and moving fires nothing more, nor does the release.
  mouse.move(17, 18);
  mouse.move(0, 0);
  // Cycles run while the button is held, to show that a held press does not repeat.
  gauge_->cycle();
  gauge_->cycle();
  mouse.move(9, 9);
  mouse.release(9, 9);
  EXPECT_EQ(yoke_events(), 1u);

  mouse.press(0, 0);
  mouse.release(0, 0);
  EXPECT_EQ(yoke_events(), 2u) << "the next press fires again";
}

TEST_F(Yoke, HoverShowsTheGaugesHelpAndTheHandCursor) {
  // Corners count as well, though they are not drawn: the mouse box is the full square.
  for (auto [x, y] : {std::pair{18, 18}, {0, 0}, {9, 9}, {0, 18}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    gauge_->mouse().move(x, y);
    host::HoverInfo h = gauge_->mouse().hover();
    EXPECT_TRUE(h.over_gauge);
    // The cursor is the button's, since the parent's is -1, while the help id is the parent's.
    EXPECT_EQ(h.cursor, 5);
    EXPECT_EQ(h.help_id, 0x98CCu);
  }
  // One pixel past the right edge.
  gauge_->mouse().move(19, 18);
  EXPECT_FALSE(gauge_->mouse().hover().over_gauge);
}

TEST_F(Yoke, PressesFireNothingOutsideRegistration) {
  // Install registers after installing the list; kill unregisters first.
  std::vector<std::string> order;
  // rfind with position 0 matches only at the start of the name, so this keeps the calls with
  // either prefix, in the order they were made.
  for (const host::ServiceCall& c : host_.service_log())
    if (c.service.rfind("mouse_list", 0) == 0 || c.service.rfind("element_list_install", 0) == 0)
      order.push_back(c.service);
  EXPECT_EQ(order, (std::vector<std::string>{"element_list_install", "mouse_list_install",
                                             "mouse_list_register"}));

  gauge_->kill();
  gauge_->mouse().press(18, 18);
  gauge_->mouse().release(18, 18);
  EXPECT_TRUE(host_.key_events().empty()) << "after unregister";

  // The same gauge object is used again after kill(); install() comes before initialize().
  gauge_->install();
  gauge_->initialize();
  gauge_->mouse().press(18, 18);
  // The count is 1, not 2, because the press after kill() left no event.
  EXPECT_EQ(yoke_events(), 1u) << "registered again by the new install";
}

TEST_F(Yoke, ButtonAtAnyShownSizeCoversTheGauge) {
  // The gauge from SetUp goes first, so that only the resized one is left to take presses.
  host_.remove(*gauge_);
  gauge_ = &host_.place(*module_, {.width = 38});
  // Only the width was given; the height follows from the square design, 19 to 38.
  EXPECT_EQ(gauge_->shown_height(), 38);
  // The last pixel at double size; a box still 19 wide would miss it.
  gauge_->mouse().press(37, 37);
  gauge_->mouse().release(37, 37);
  gauge_->mouse().press(38, 10);  // beyond the edge
  // Exactly one event also shows that the press at x 38 fired nothing.
  ASSERT_EQ(host_.key_events().size(), 1u);
  EXPECT_EQ(host_.key_events()[0].id, kYokeEvent);
}

TEST_F(Yoke, CornersAreNotDrawnEverythingElseIs) {
  raster::IndexedBitmap bitmap;
  std::string error;
  ASSERT_TRUE(module_->bitmap(0x1000, bitmap, error)) << error;
  ASSERT_EQ(bitmap.width, 19);
  ASSERT_EQ(bitmap.height, 19);
  // The picture is looked at after one cycle.
  gauge_->cycle();
  const raster::Image& p = gauge_->picture();
  ASSERT_EQ(p.width, 19);
  ASSERT_EQ(p.height, 19);
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x < 19; ++x) {
      const bool corner = (x == 0 || x == 18) && (y == 0 || y == 18);
      // Rows are 19 indexes long, as asserted above, so pixel (18, 1) is index 37.
      const uint32_t rgb = bitmap.palette[bitmap.indexes[size_t(y) * 19 + x]];
      SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
      // Tested both ways: a pure black pixel elsewhere fails as much as a corner of another
      // colour, so the dark field must stay just off zero.
      EXPECT_EQ(rgb == 0, corner) << "pure black exactly at the corners";
      // The top byte is the alpha: 0 leaves the pixel undrawn, 255 is opaque.
      EXPECT_EQ(p.at(x, y) >> 24, corner ? 0u : 255u);
    }
  // Near-black field with a white symbol in it.
  auto rgb = [&](int x, int y) { return bitmap.palette[bitmap.indexes[size_t(y) * 19 + x]]; };
  // The largest of the three colour channels: 0x102030 gives 0x30, or 48. Below 40 all three are
  // dark.
  auto brightest = [](uint32_t c) { return std::max({c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF}); };
  EXPECT_LT(brightest(rgb(4, 4)), 40u) << "field";
  EXPECT_GT(brightest(rgb(9, 10)), 230u) << "yoke bar";
  EXPECT_GT(brightest(rgb(5, 8)), 230u) << "left horn";
  EXPECT_GT(brightest(rgb(12, 8)), 230u) << "right horn";
  // Dark here and bright on both sides in the row below proves two separate horns rather than one
  // block.
  EXPECT_LT(brightest(rgb(9, 7)), 40u) << "between the horns";
}

}  // namespace
