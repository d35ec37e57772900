// The engine start panel's solenoid player on an arbitrary sound file, driven
// through the host as the simulator drives it: the module loaded afresh (the
// player's state is the module's), its switch stepped to GRD and returned, the
// sound captured to a folder. The player must refuse or play without reading
// past a block; whatever it plays must be bytes of the file; killing the gauge
// gives back every file, block, buffer and device.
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

constexpr uint32_t kPower = 753, kSpeed1 = 625;
constexpr int kSwitch1DownX = 40, kSwitch1DownY = 60;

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
    gauge.mouse().press(kSwitch1DownX, kSwitch1DownY);
    gauge.mouse().release(kSwitch1DownX, kSwitch1DownY);
    host.variables().set(kPower, 28.0);
    host.variables().set(kSpeed1, 50.0);
    gauge.cycle();

    for (const std::string& path : host::sound::captured_sounds()) {
      std::vector<uint8_t> samples = captured_samples(read_all(path));
      if (samples.size() > size) std::abort();
      if (!samples.empty() && std::search(data, data + size, samples.begin(), samples.end()) == data + size)
        std::abort();  // played bytes that are not the file's
    }
  }
  platform_test::Held held = platform_test::held();
  if (held.global_blocks || held.files || held.devices || held.buffers || held.registry_keys)
    std::abort();
  host::sound::clear();
  platform_test::reset();
  return 0;
}
