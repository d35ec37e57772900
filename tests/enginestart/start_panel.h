// The engine start panel loaded from its module file through the host, with the
// host's sound set-up in a folder of the test's own.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"
#include "host/sound/sound_setup.h"
#include "platform/test_switches.h"

namespace start_panel {

namespace fs = std::filesystem;

// Events and tokens of the panel.
constexpr uint32_t kNoPower = 65536, kStarter1 = 66300, kStarter2 = 66301;
constexpr uint32_t kRun1 = 65929, kRun2 = 65935;
constexpr uint32_t kLights = 10, kPower = 753, kSpeed1 = 625, kSpeed2 = 644;

// Points inside the four click areas.
struct At {
  int x, y;
};
constexpr At kSwitch1Down{40, 60}, kSwitch1Up{80, 60}, kSwitch2Down{190, 60}, kSwitch2Up{220, 60};

class StartPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_test::reset();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
      if (c == '/') c = '-';
    dir_ = fs::temp_directory_path() / ("enginestart-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    settings_.capture_folder = (dir_ / "capture").string();
  }

  void TearDown() override {
    host_.reset();
    host::sound::clear();
    platform_test::reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Configures sound with settings_, loads the module and places the gauge.
  void start() {
    host::sound::configure(settings_);
    host_ = std::make_unique<host::Host>();
    module_ = &host_->load(GAUGESET_MODULE_DIR "/enginestart.so");
    gauge_ = &host_->place(*module_);
  }
  // Kills the gauge and places it again (install and initialize).
  void reinstall() {
    host_->remove(*gauge_);
    gauge_ = &host_->place(*module_);
  }

  void set(uint32_t token, double value) { host_->variables().set(token, value); }

  // One update, generate and draw; the key events it fired.
  std::vector<uint32_t> frame() {
    host_->clear_key_events();
    gauge_->cycle();
    std::vector<uint32_t> ids;
    for (const host::KeyEvent& e : host_->key_events()) {
      EXPECT_EQ(e.value, 0u) << "event " << e.id;
      ids.push_back(e.id);
    }
    return ids;
  }

  void click(At at) {
    gauge_->mouse().press(at.x, at.y);
    gauge_->mouse().release(at.x, at.y);
  }

  const host::ElementView& view(int index) {
    views_ = gauge_->element_values();
    return views_.at(static_cast<size_t>(index));
  }
  // The frame a knob shows after the latest update: 0 GRD ... 3 FLT.
  double knob(int switch_number) { return view(switch_number + 1).value; }
  bool lit_hidden() { return view(1).element->image_flags & kImageHidden; }

  // Sounds the player started (successful plays).
  size_t sounds_started() const {
    size_t n = 0;
    for (const platform_test::Call& c : platform_test::call_log())
      n += c.name == "IDirectSoundBuffer::Play" && !c.failed;
    return n;
  }
  size_t calls_named(const std::string& name) const {
    size_t n = 0;
    for (const platform_test::Call& c : platform_test::call_log()) n += c.name == name;
    return n;
  }

  // Steps switch 1 from OFF to GRD and lets its engine pass 40 with power: the
  // switch returns by itself in this frame.
  void return_switch_1() {
    click(kSwitch1Down);
    set(kPower, 28.0);
    set(kSpeed1, 50.0);
    frame();
    set(kSpeed1, 0.0);
  }

  fs::path dir_;
  host::sound::Settings settings_;
  std::unique_ptr<host::Host> host_;
  host::Module* module_ = nullptr;
  host::Gauge* gauge_ = nullptr;
  std::vector<host::ElementView> views_;
};

}  // namespace start_panel
