// RIFF files for the tests: well-formed WAVE files and the ways a file can be
// wrong (another form type, missing chunks, a data chunk claiming too much).
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace wave_files {

struct Chunk {
  std::string id;              // four characters
  std::vector<uint8_t> bytes;  // the chunk's data
  int64_t claimed_size = -1;   // size written in the header; -1: the data's size
};

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
inline void put_text(std::vector<uint8_t>& out, const std::string& four) {
  out.insert(out.end(), four.begin(), four.end());
}

// A RIFF file of `form` holding `chunks` in order, each padded to an even size.
inline std::vector<uint8_t> riff(const std::string& form, const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> body;
  put_text(body, form);
  for (const Chunk& c : chunks) {
    put_text(body, c.id);
    put32(body, static_cast<uint32_t>(c.claimed_size >= 0 ? c.claimed_size : c.bytes.size()));
    body.insert(body.end(), c.bytes.begin(), c.bytes.end());
    if (c.bytes.size() & 1) body.push_back(0);
  }
  std::vector<uint8_t> out;
  put_text(out, "RIFF");
  put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

struct Format {
  uint16_t tag = 1, channels = 1;
  uint32_t rate = 22050;
  uint16_t bits = 16;
};

// The "fmt " chunk's data: 16 bytes (plain PCM), or 18 with an extra-size field of 0.
inline std::vector<uint8_t> fmt(const Format& f, bool with_extra_size = false) {
  std::vector<uint8_t> out;
  const uint16_t align = static_cast<uint16_t>(f.channels * f.bits / 8);
  put16(out, f.tag);
  put16(out, f.channels);
  put32(out, f.rate);
  put32(out, f.rate * align);
  put16(out, align);
  put16(out, f.bits);
  if (with_extra_size) put16(out, 0);
  return out;
}

// Samples that differ from one another, so that a misplaced byte shows.
inline std::vector<uint8_t> samples(size_t bytes) {
  std::vector<uint8_t> out(bytes);
  uint32_t seed = 12345;
  for (uint8_t& b : out) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return out;
}

inline std::vector<uint8_t> plain_wave(const std::vector<uint8_t>& data, const Format& f = {},
                                       bool with_extra_size = false) {
  return riff("WAVE", {{"fmt ", fmt(f, with_extra_size)}, {"data", data}});
}

inline void write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The "data" chunk's bytes of a well-formed WAVE file (empty if there is none).
inline std::vector<uint8_t> data_of(const std::vector<uint8_t>& file) {
  size_t at = 12;
  while (at + 8 <= file.size()) {
    std::string id(file.begin() + at, file.begin() + at + 4);
    uint32_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | uint32_t(file[at + 7]) << 24;
    if (id == "data") return {file.begin() + at + 8, file.begin() + std::min(file.size(), at + 8 + size)};
    at += 8 + size + (size & 1);
  }
  return {};
}

}  // namespace wave_files
