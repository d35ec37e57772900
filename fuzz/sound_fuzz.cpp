// The engine start panel's solenoid player on an arbitrary sound file, driven
// through the host as the simulator drives it: the module loaded afresh (the
// player's state is the module's), switch 1 stepped to GRD and returned, then
// switch 2 while the first sound still plays, each sound captured to a folder.
// The player must refuse or play without reading past a block; whatever it
// plays must be bytes of the file, and the same bytes both times; killing the
// gauge gives back every file, block, buffer and device.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/scratch_file.h"
#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"
#include "host/sound/sound_setup.h"
#include "platform/test_switches.h"

namespace {

constexpr uint32_t kPower = 753, kSpeed1 = 625, kSpeed2 = 644;
constexpr int kSwitch1DownX = 40, kSwitch2DownX = 190, kSwitchDownY = 60;

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The samples of a captured WAV file (the capture writes a 44-byte header).
std::vector<uint8_t> captured_samples(const std::vector<uint8_t>& wav) {
  if (wav.size() < 44) std::abort();
  const uint32_t bytes = uint32_t(wav[40]) | uint32_t(wav[41]) << 8 | uint32_t(wav[42]) << 16 |
                         uint32_t(wav[43]) << 24;
  if (bytes > wav.size() - 44) std::abort();
  return {wav.begin() + 44, wav.begin() + 44 + bytes};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& root = fuzz::scratch_folder();
  fuzz::write_file(root / "sim" / "Sound" / "kelvo_solenoid.wav", data, size);
  std::error_code ignored;
  std::filesystem::remove_all(root / "capture", ignored);

  platform_test::reset();
  // Every captured sound plays on until the gauge is killed.
  platform_test::hold_capture_playing(true);
  host::sound::Settings settings;
  settings.simulator_folder = (root / "sim").string();
  settings.output = host::sound::Output::Capture;
  settings.capture_folder = (root / "capture").string();
  host::sound::configure(settings);
  {
    host::Host host;
    host::Module& module = host.load(GAUGESET_MODULE_DIR "/enginestart.so");
    host::Gauge& gauge = host.place(module);
    // OFF to GRD, power on, the engine past 40: the switch returns and plays.
    gauge.mouse().press(kSwitch1DownX, kSwitchDownY);
    gauge.mouse().release(kSwitch1DownX, kSwitchDownY);
    host.variables().set(kPower, 28.0);
    host.variables().set(kSpeed1, 50.0);
    gauge.cycle();
    // The second switch returns while the first sound plays on.
    gauge.mouse().press(kSwitch2DownX, kSwitchDownY);
    gauge.mouse().release(kSwitch2DownX, kSwitchDownY);
    host.variables().set(kSpeed2, 50.0);
    gauge.cycle();

    const std::vector<std::string> captured = host::sound::captured_sounds();
    if (captured.size() > 2) std::abort();
    if (captured.size() == 2 && platform_test::held().playing != 2) std::abort();  // the first is not cut short
    std::vector<std::vector<uint8_t>> played;
    for (const std::string& path : captured) {
      std::vector<uint8_t> samples = captured_samples(read_all(path));
      if (samples.size() > size) std::abort();
      if (!samples.empty() && std::search(data, data + size, samples.begin(), samples.end()) == data + size)
        std::abort();  // played bytes that are not the file's
      played.push_back(std::move(samples));
    }
    if (played.size() == 2 && played[0] != played[1]) std::abort();  // one file, the same sound twice
  }
  platform_test::Held held = platform_test::held();
  if (held.global_blocks || held.files || held.devices || held.buffers || held.registry_keys)
    std::abort();
  host::sound::clear();
  platform_test::reset();
  return 0;
}
