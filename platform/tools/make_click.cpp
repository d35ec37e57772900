// Writes the default simulator folder's solenoid click: a RIFF WAVE file of
// 16-bit mono PCM at 22050 Hz, about 90 ms long, the same bytes on every run.
//   make_click OUT.wav
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/wave_writer.h"

namespace {

constexpr uint32_t kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// One strike of the plunger: a burst of noise and two decaying rings.
double strike(double t, double level, uint32_t& seed) {
  if (t < 0) return 0;
  seed = seed * 1664525u + 1013904223u;
  double noise = (static_cast<double>(seed >> 8) / 8388608.0) - 1.0;
  return level * (0.9 * noise * std::exp(-t / 0.0015) +
                  0.5 * std::sin(2 * kPi * 1850 * t) * std::exp(-t / 0.010) +
                  0.45 * std::sin(2 * kPi * 430 * t) * std::exp(-t / 0.022));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_click OUT.wav\n");
    return 2;
  }
  const uint32_t count = kRate * 90 / 1000;
  std::vector<int16_t> samples(count);
  uint32_t seed = 0x5EED;
  for (uint32_t i = 0; i < count; ++i) {
    double t = static_cast<double>(i) / kRate;
    double v = strike(t, 1.0, seed) + strike(t - 0.038, 0.45, seed);
    double fade = i + 64 > count ? static_cast<double>(count - i) / 64 : 1.0;  // no click at the end
    v = std::clamp(v * fade * 0.7, -1.0, 1.0);
    samples[i] = static_cast<int16_t>(std::lround(v * 32767));
  }

  std::vector<uint8_t> bytes;
  for (int16_t s : samples) {
    bytes.push_back(static_cast<uint16_t>(s) & 0xFF);
    bytes.push_back(static_cast<uint16_t>(s) >> 8);
  }
  const std::vector<uint8_t> file = platform::wave_file({.samples_per_second = kRate}, bytes);  // 16-bit mono

  std::filesystem::path out(argv[1]);
  std::error_code error;
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), error);
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "make_click: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
