// The engine start panel's records, switches, start logic and lit lettering.
#include <string>
#include <vector>

#include "tests/enginestart/start_panel.h"

namespace start_panel {
namespace {

using Events = std::vector<uint32_t>;

// Drives the panel by mouse clicks and simulator variables, a frame at a time, and checks the key
// events fired, the knob frames shown and the sounds started. SetUp has already loaded and placed
// the gauge, so tests begin with both switches at OFF, and one that wants to watch the install
// must build a new host. A click moves a switch, but knob() reads the value of the latest update,
// so an update(), cycle() or frame() has to come between them. frame() clears the key events
// first, so its result belongs to that frame alone.
class Switches : public StartPanel {
 protected:
  void SetUp() override {
    // The base picks the test's folder and capture setting, which start() then hands to the sound
    // set-up, so it must run first.
    StartPanel::SetUp();
    start();
  }
};

TEST_F(Switches, RecordsAsDeclared) {
  GaugeHeader* h = gauge_->header();
  EXPECT_STREQ(h->name, "enginestart");
  EXPECT_EQ(h->design_width, 100u);

  // The tree is a chain: face, lit face, switch 1, switch 2.
  std::vector<host::ElementView> v = gauge_->element_values();
  // Fatal on a mismatch, because the loop and the check after it index v[0] to v[3].
  ASSERT_EQ(v.size(), 4u);
  struct Row {
    uint32_t kind, bitmap;
    int x, y;
    uint32_t flags;
  } rows[] = {{kElementStatic, 0x1000, 0, 0, kImageTransparent},
              {kElementStatic, 0x1003, 0, 0, kImageTransparent | kImageErase | kImageBright},
              {kElementIcon, 0x1103, 26, 38, kImageTransparent | kImageErase},
              {kElementIcon, 0x1103, 168, 38, kImageTransparent | kImageErase}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("element " + std::to_string(i));
    const ElementHeader* e = v[i].element;
    // Depth rising by one per element is what proves the chain; siblings would share a depth.
    EXPECT_EQ(v[i].depth, i);
    EXPECT_EQ(e->kind, rows[i].kind);
    EXPECT_EQ(e->bitmap, rows[i].bitmap);
    EXPECT_EQ(e->position.x, rows[i].x);
    EXPECT_EQ(e->position.y, rows[i].y);
    // The hidden bit is masked out because it follows power and lights at run time, while the
    // other bits are fixed.
    EXPECT_EQ(e->image_flags & ~kImageHidden, rows[i].flags);
    EXPECT_EQ(e->failures, nullptr);
    if (e->kind == kElementIcon) {
      auto* icon = reinterpret_cast<const IconElement*>(e);
      EXPECT_EQ(icon->source.token, 0u);
      EXPECT_NE(icon->callback, nullptr);
      EXPECT_EQ(icon->switch_type, 3u);
      EXPECT_EQ(icon->scale, 0.0);
      EXPECT_EQ(icon->icon_offset, 0);
      // One frame for each position, 0 at GRD to 3 at FLT.
      EXPECT_EQ(icon->frame_count, 4u);
    }
  }
  EXPECT_EQ(v[3].element->children, nullptr);

  const host::MouseDispatcher& mouse = gauge_->mouse();
  ASSERT_EQ(mouse.child_count(), 4);
  // Boxes are x, y, width, height. Switch 1's two areas touch (35 + 33 = 68), while switch 2's
  // leave column 210 uncovered (177 + 33 = 210, and the next starts at 211).
  struct Area {
    MouseBox box;
    int32_t cursor;
  } areas[] = {{{35, 38, 33, 72}, 2}, {{68, 38, 33, 72}, 1}, {{177, 38, 33, 72}, 2}, {{211, 38, 33, 72}, 1}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("area " + std::to_string(i));
    const MouseRect* r = mouse.child(i);
    EXPECT_EQ(r->box.x, areas[i].box.x);
    EXPECT_EQ(r->box.y, areas[i].box.y);
    EXPECT_EQ(r->box.width, areas[i].box.width);
    EXPECT_EQ(r->box.height, areas[i].box.height);
    EXPECT_EQ(r->cursor, areas[i].cursor);
    EXPECT_EQ(r->help_id, 0u);
    EXPECT_EQ(r->mouse_flags, kMouseLeftSingle);
    EXPECT_EQ(r->event_id, 0u);
    EXPECT_NE(r->callback, nullptr);
  }
  EXPECT_EQ(mouse.list()[0].help_id, 0u);
}

TEST_F(Switches, RoutinesMakeTheirCallsInOrder) {
  // A fresh host that logs services and notes where the player's calls fall.
  host_.reset();
  host::sound::configure(settings_);
  host_ = std::make_unique<host::Host>();
  // Has to be on before the load and the place below, or the install's services would not be
  // logged.
  host_->log_services = true;
  std::vector<std::string> order;
  size_t seen = 0;
  // Appends the services logged since the last call, with `seen` marking how far it has read.
  // Variable services carry their number, as in "lookup_var 753", so the order of the tokens is
  // checked too.
  auto note_services = [&] {
    for (; seen < host_->service_log().size(); ++seen) {
      const std::string& s = host_->service_log()[seen].service;
      if (s == "lookup_var" || s.rfind("element_list_", 0) == 0 || s.rfind("mouse_list_", 0) == 0 ||
          s == "initialize_var" || s == "trigger_key_event")
        order.push_back(s + (s.find("_var") != std::string::npos
                                 ? " " + std::to_string(host_->service_log()[seen].number)
                                 : ""));
    }
  };
  platform_test::on_call([&](const platform_test::Call& c) {
    // Services logged before this player call must enter the list ahead of it, which is how two
    // separate logs become one sequence.
    note_services();
    if (c.name == "FindWindowA" || c.name == "IDirectSound::Release") order.push_back(c.name);
  });
  module_ = &host_->load(GAUGESET_MODULE_DIR "/enginestart.so");
  gauge_ = &host_->place(*module_);
  gauge_->update();
  gauge_->kill();
  // Picks up what was logged after the player's last call, such as element_list_kill.
  note_services();
  // The hook holds references to this test's locals, and TearDown destroys the host after they are
  // gone.
  platform_test::on_call(nullptr);
  EXPECT_EQ(order, (std::vector<std::string>{
                       "element_list_install", "FindWindowA", "mouse_list_install", "mouse_list_register",
                       "element_list_initialize", "initialize_var 10", "initialize_var 753",
                       "initialize_var 625", "initialize_var 644",
                       "element_list_update", "lookup_var 10", "lookup_var 753", "lookup_var 625",
                       "lookup_var 644", "trigger_key_event", "trigger_key_event",
                       "mouse_list_unregister", "IDirectSound::Release", "element_list_kill"}));
}

TEST_F(Switches, StartAtOffFiringTheRunEvents) {
  // Three frames, because the run events are fired in each frame a switch stands at OFF, not just
  // when it gets there.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(frame(), (Events{kRun1, kRun2}));
    EXPECT_EQ(knob(1), 1.0);
    EXPECT_EQ(knob(2), 1.0);
  }
  EXPECT_EQ(sounds_started(), 0u);
}

// Switch 1 at GRD over several frames, for power and engine 1 speed.
TEST_F(Switches, GroundPositionByPowerAndSpeed) {
  struct Row {
    const char* name;
    double power, speed;
    Events first, second;  // events of the first and the second frame
    double knob_after;     // switch 1's position after both frames
    size_t sounds;
  } rows[] = {
      {"powered, engine slow", 28.0, 20.0, {kStarter1, kRun2}, {kStarter1, kRun2}, 0.0, 0},
      {"powered, exactly 40 stays", 28.0, 40.0, {kStarter1, kRun2}, {kStarter1, kRun2}, 0.0, 0},
      {"powered, 40.01 returns", 28.0, 40.01, {kStarter1, kRun2}, {kRun1, kRun2}, 1.0, 1},
      {"no power, fast engine", 0.0, 60.0, {kNoPower, kRun2}, {kNoPower, kRun2}, 0.0, 0},
      {"negative power", -1.0, 60.0, {kNoPower, kRun2}, {kNoPower, kRun2}, 0.0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // sounds_started() counts over the whole call log, so each row needs an empty one.
    platform_test::clear_call_log();
    // The gauge keeps its switch position between rows. After the 40.01 row switch 1 is at OFF:
    // the update shows 1, a click steps it down, the next update shows 0 and the loop ends. Speed
    // 1 is back at 0 by then, so these updates cannot send the switch back to OFF.
    for (;;) {  // back to GRD
      gauge_->update();
      if (knob(1) == 0.0) break;
      click(kSwitch1Down);
    }
    set(kPower, row.power);
    set(kSpeed1, row.speed);
    // In the 40.01 row this frame still fires the starter event although the switch returns in it;
    // the run event and position 1 come with the second frame.
    EXPECT_EQ(frame(), row.first);
    EXPECT_EQ(knob(1), 0.0) << "the knob drawn in the frame of the return still shows GRD";
    EXPECT_EQ(frame(), row.second);
    EXPECT_EQ(knob(1), row.knob_after);
    EXPECT_EQ(sounds_started(), row.sounds);
    set(kSpeed1, 0.0);
  }
}

TEST_F(Switches, ClicksStepOnePositionAndStopAtTheEnds) {
  struct Row {
    const char* name;
    At at;
    double knob1, knob2;  // after the click
  } rows[] = {
      {"1 down: OFF to GRD", kSwitch1Down, 0, 1},
      {"1 down at GRD stays", kSwitch1Down, 0, 1},
      {"1 up: GRD to OFF", kSwitch1Up, 1, 1},
      {"1 up: LOW IGN", kSwitch1Up, 2, 1},
      {"1 up: FLT", kSwitch1Up, 3, 1},
      {"1 up at FLT stays", kSwitch1Up, 3, 1},
      {"1 down: LOW IGN", kSwitch1Down, 2, 1},
      {"2 up: LOW IGN", kSwitch2Up, 2, 2},
      {"2 down: OFF", kSwitch2Down, 2, 1},
      {"2 down: GRD", kSwitch2Down, 2, 0},
      {"2 down at GRD stays", kSwitch2Down, 2, 0},
  };
  // The rows are one running sequence: each starts from the positions the row before left, so they
  // cannot be reordered or run alone.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    click(row.at);
    gauge_->cycle();
    EXPECT_EQ(knob(1), row.knob1);
    EXPECT_EQ(knob(2), row.knob2);
  }
  EXPECT_EQ(sounds_started(), 0u) << "a step up from GRD makes no sound";
}

TEST_F(Switches, AreaEdges) {
  // Each press from OFF, then undone; the change a press makes to each switch.
  struct Row {
    // A box holds its first pixel but not the one at start plus size: x 35 to 67 steps switch 1
    // down, 68 already belongs to its up area, and y 109 is in while 110 is out.
    int x, y;
    int step1, step2;
  } rows[] = {
      {34, 60, 0, 0},  {35, 60, -1, 0}, {67, 60, -1, 0}, {68, 60, 1, 0},  {100, 60, 1, 0},
      {101, 60, 0, 0}, {50, 37, 0, 0},  {50, 38, -1, 0}, {50, 109, -1, 0}, {50, 110, 0, 0},
      {176, 60, 0, 0}, {177, 60, 0, -1}, {209, 60, 0, -1}, {210, 60, 0, 0}, {211, 60, 0, 1},
      {243, 60, 0, 1}, {244, 60, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
    click({row.x, row.y});
    gauge_->update();
    EXPECT_EQ(knob(1), 1.0 + row.step1);
    EXPECT_EQ(knob(2), 1.0 + row.step2);
    // The opposite click brings the switch back to OFF for the next row; a press that missed has
    // nothing to undo.
    if (row.step1) click(row.step1 < 0 ? kSwitch1Up : kSwitch1Down);
    if (row.step2) click(row.step2 < 0 ? kSwitch2Up : kSwitch2Down);
    gauge_->update();
  }
}

TEST_F(Switches, EachSwitchFollowsOnlyItsOwnEngine) {
  click(kSwitch1Up);    // switch 1 to LOW IGN
  click(kSwitch2Down);  // switch 2 to GRD
  set(kPower, 28.0);
  set(kSpeed1, 90.0);
  set(kSpeed2, 10.0);
  // Engine 1 is at 90 with power, yet switch 1 stays, since it is at LOW IGN and only GRD returns
  // by itself.
  EXPECT_EQ(frame(), (Events{kRun1, kStarter2}));
  EXPECT_EQ(frame(), (Events{kRun1, kStarter2}));
  EXPECT_EQ(knob(1), 2.0);
  EXPECT_EQ(knob(2), 0.0);

  set(kSpeed2, 41.0);
  EXPECT_EQ(frame(), (Events{kRun1, kStarter2}));
  EXPECT_EQ(frame(), (Events{kRun1, kRun2}));
  EXPECT_EQ(knob(1), 2.0);
  EXPECT_EQ(knob(2), 1.0);
  EXPECT_EQ(sounds_started(), 1u);
}

TEST_F(Switches, BothReturnInOneFrameSwitchOneFirst) {
  click(kSwitch1Down);
  click(kSwitch2Down);
  set(kPower, 28.0);
  set(kSpeed1, 55.0);
  set(kSpeed2, 55.0);
  // Where each sound starts among the frame's key events.
  std::vector<size_t> events_before_play;
  // The number of key events at the moment of each play gives its place in the frame: 1 means
  // after switch 1's event and before switch 2's.
  platform_test::on_call([&](const platform_test::Call& c) {
    if (c.name == "IDirectSoundBuffer::Play" && !c.failed) events_before_play.push_back(host_->key_events().size());
  });
  // Set before the frame, so that held().playing still counts both sounds once the frame is over.
  platform_test::hold_capture_playing(true);
  EXPECT_EQ(frame(), (Events{kStarter1, kStarter2}));
  platform_test::on_call(nullptr);
  EXPECT_EQ(events_before_play, (std::vector<size_t>{1, 2})) << "switch 1's sound after its starter event";
  EXPECT_EQ(platform_test::held().playing, 2u) << "both sounds play together";
  EXPECT_EQ(host::sound::captured_sounds().size(), 2u);
  EXPECT_EQ(frame(), (Events{kRun1, kRun2}));
}

TEST_F(Switches, LitLetteringFollowsPowerAndLights) {
  EXPECT_FALSE(lit_hidden()) << "visible before the first update";
  // The lettering shows when power is above 0 and lights is not 0, so lights at -1 shows it and
  // power at -1 does not.
  struct Row {
    double power, lights;
    bool shown;
  } rows[] = {{1.0, 1.0, true}, {1.0, 0.0, false}, {0.0, 1.0, false}, {1.0, -1.0, true},
              {-1.0, 1.0, false}, {0.01, 0.5, true}, {28.0, 0.0, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE("power " + std::to_string(row.power) + " lights " + std::to_string(row.lights));
    set(kPower, row.power);
    set(kLights, row.lights);
    gauge_->cycle();
    std::vector<host::ElementView> v = gauge_->element_values();
    EXPECT_EQ(!(v[1].element->image_flags & kImageHidden), row.shown);
    EXPECT_EQ(v[1].element->image_flags & ~kImageHidden, kImageTransparent | kImageErase | kImageBright)
        << "no other bit changes";
    EXPECT_EQ(v[1].drawn, row.shown);
    // The knobs hang below the lit face in the chain, so hiding that face must not cut off the
    // elements under it.
    EXPECT_TRUE(v[2].drawn) << "knob 1 is drawn either way";
    EXPECT_TRUE(v[3].drawn) << "knob 2 is drawn either way";
  }
}

TEST_F(Switches, KillAndReinstallKeepThePositions) {
  click(kSwitch1Up);
  click(kSwitch1Up);    // switch 1 at FLT
  click(kSwitch2Down);  // switch 2 at GRD
  // Only the gauge is removed and placed again; the module stays loaded in the same host.
  reinstall();
  set(kPower, 28.0);
  EXPECT_EQ(frame(), (Events{kRun1, kStarter2}));
  EXPECT_EQ(knob(1), 3.0);
  EXPECT_EQ(knob(2), 0.0);
}

}  // namespace
}  // namespace start_panel
