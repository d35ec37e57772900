// Writes a RIFF WAVE file of PCM samples: the capture output's files and the
// build's default click.
#pragma once
#include <cstdint>
#include <vector>

namespace platform {

struct PcmLayout {
  uint16_t channels = 1;
  uint32_t samples_per_second = 22050;
  uint16_t bits_per_sample = 16;
  uint16_t block_align = 2;
};

inline std::vector<uint8_t> wave_file(const PcmLayout& format, const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> out;
  out.reserve(44 + samples.size() + 1);
  auto put16 = [&](uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  auto put_text = [&](const char* four) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(four[i]));
  };
  const auto data_bytes = static_cast<uint32_t>(samples.size());
  put_text("RIFF");
  put32(4 + 8 + 16 + 8 + data_bytes + (data_bytes & 1));
  put_text("WAVE");
  put_text("fmt ");
  put32(16);
  put16(1);  // PCM
  put16(format.channels);
  put32(format.samples_per_second);
  put32(format.samples_per_second * format.block_align);
  put16(format.block_align);
  put16(format.bits_per_sample);
  put_text("data");
  put32(data_bytes);
  out.insert(out.end(), samples.begin(), samples.end());
  if (data_bytes & 1) out.push_back(0);  // chunks are padded to an even size
  return out;
}

}  // namespace platform
