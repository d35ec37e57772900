// Whether a recording of the sound output holds the click the engine start
// panel plays: COUNT plays of it, each a burst as long as the click whose
// loudness over time follows the click's (its two strikes), at about the
// click's level; with COUNT 0 the recording must be silent. Used by
// click_check (tests/parity/run.sh) and its test.
//
// Reads 8- and 16-bit PCM of any rate and channel count (channels are mixed),
// and a recording whose sizes were never filled in (cut off when it stopped).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace click_check {


constexpr double kWindowSeconds = 0.005;  // the loudness is measured over 5 ms windows
constexpr double kStepSeconds = 0.001;    // a window every millisecond
constexpr double kBurstLevel = 0.05;      // of the peak: louder windows belong to a burst
constexpr double kBurstGap = 0.060;       // quieter stretches shorter than this stay in one burst
constexpr double kSilent = 0.01;          // of full scale: quieter is silence
constexpr double kLengthSlack = 0.015;    // a burst's length may differ from the click's by this
constexpr double kMinimumLikeness = 0.95; // correlation of a burst's loudness with the click's
constexpr size_t kAlignSteps = 5;         // the onsets are aligned within this many steps
constexpr size_t kSkipSteps = 5;          // the steps after the onset left out of the likeness

struct Sound {
  uint32_t rate = 0;
  std::vector<double> samples;  // mono, full scale 1
};

inline uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(b[at + i]) << (8 * i);
  return v;
}

// Decodes a WAVE file's bytes.
inline bool decode_wav(const std::vector<uint8_t>& b, Sound& out, std::string& error) {
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
    error = "not a RIFF WAVE file";
    return false;
  }
  uint32_t channels = 0, bits = 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
    size_t size = le(b, at + 4, 4);
    size_t body = at + 8;
    if (size > b.size() - body) size = b.size() - body;  // a recording cut off
    if (id == "fmt " && size >= 16) {
      uint32_t tag = le(b, body, 2);
      channels = le(b, body + 2, 2);
      out.rate = le(b, body + 4, 4);
      bits = le(b, body + 14, 2);
      if ((tag != 1 && tag != 0xFFFE) || (bits != 8 && bits != 16) || channels == 0 || out.rate == 0) {
        error = "not 8- or 16-bit PCM";
        return false;
      }
    } else if (id == "data") {
      if (!channels) {
        error = "no fmt chunk before the data";
        return false;
      }
      size_t frame = channels * bits / 8;
      for (size_t f = body; f + frame <= body + size; f += frame) {
        double sum = 0;
        for (uint32_t c = 0; c < channels; ++c) {
          size_t s = f + c * bits / 8;
          sum += bits == 8 ? (double(b[s]) - 128) / 128 : double(int16_t(le(b, s, 2))) / 32768;
        }
        out.samples.push_back(sum / channels);
      }
      return true;
    }
    at = body + size + (size & 1);
  }
  error = "no data chunk";
  return false;
}

// Root-mean-square loudness of a window starting at each step.
inline std::vector<double> loudness(const Sound& s) {
  size_t window = std::max<size_t>(1, size_t(std::lround(s.rate * kWindowSeconds)));
  size_t step = std::max<size_t>(1, size_t(std::lround(s.rate * kStepSeconds)));
  std::vector<double> out;
  for (size_t at = 0; at + window <= s.samples.size(); at += step) {
    double sum = 0;
    for (size_t i = at; i < at + window; ++i) sum += s.samples[i] * s.samples[i];
    out.push_back(std::sqrt(sum / window));
  }
  return out;
}

struct Burst {
  size_t first = 0, last = 0;  // steps
};

inline std::vector<Burst> bursts(const std::vector<double>& level, double threshold) {
  std::vector<Burst> out;
  const size_t gap = size_t(std::lround(kBurstGap / kStepSeconds));
  for (size_t i = 0; i < level.size(); ++i) {
    if (level[i] < threshold) continue;
    if (!out.empty() && i - out.back().last <= gap)
      out.back().last = i;
    else
      out.push_back({i, i});
  }
  return out;
}

// Pearson correlation of the burst's loudness with the click's from the given steps on.
inline double likeness(const std::vector<double>& a, size_t a_from, const std::vector<double>& b, size_t b_from,
                size_t count) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (size_t i = 0; i < count; ++i) {
    double x = a_from + i < a.size() ? a[a_from + i] : 0, y = b_from + i < b.size() ? b[b_from + i] : 0;
    sa += x, sb += y, saa += x * x, sbb += y * y, sab += x * y;
  }
  double n = double(count);
  double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
  return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0;
}

inline double ms(size_t steps) { return double(steps) * kStepSeconds * 1000; }


inline bool read_wav(const std::string& path, Sound& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot be read";
    return false;
  }
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decode_wav(b, out, error);
}

struct Verdict {
  bool ok = false;
  std::string report;  // what was found, one line each, FAIL lines for what does not hold
};

inline Verdict check(const Sound& recording, const Sound& click, long expected) {
  Verdict v;
  char line[200];
  auto say = [&](const char* format, auto... args) {
    std::snprintf(line, sizeof line, format, args...);
    v.report += line;
    v.report += "\n";
  };
  std::vector<double> heard = loudness(recording), meant = loudness(click);
  double heard_peak = heard.empty() ? 0 : *std::max_element(heard.begin(), heard.end());
  double meant_peak = meant.empty() ? 0 : *std::max_element(meant.begin(), meant.end());
  if (meant_peak < kSilent) {
    say("FAIL: the click itself is silent");
    return v;
  }
  say("recording: %.0f ms, loudest %.3f; the click: loudest %.3f",
      1000.0 * double(recording.samples.size()) / recording.rate, heard_peak, meant_peak);
  if (expected == 0) {
    v.ok = heard_peak < kSilent;
    if (!v.ok) say("FAIL: no sound was started, yet the recording is not silent");
    return v;
  }
  if (heard_peak < kSilent) {
    say("FAIL: the recording is silent; %ld click(s) were started", expected);
    return v;
  }
  if (heard_peak < 0.25 * meant_peak || heard_peak > 2 * meant_peak) {
    say("FAIL: the recording's loudest part is %.2f times the click's", heard_peak / meant_peak);
    return v;
  }
  std::vector<Burst> click_bursts = bursts(meant, kBurstLevel * meant_peak);
  Burst whole{click_bursts.front().first, click_bursts.back().last};
  std::vector<Burst> found = bursts(heard, kBurstLevel * heard_peak);
  if (long(found.size()) != expected) {
    say("FAIL: %zu burst(s) of sound in the recording; %ld click(s) were started", found.size(), expected);
    return v;
  }
  const size_t span = whole.last - whole.first + 1;
  v.ok = true;
  for (size_t i = 0; i < found.size(); ++i) {
    const Burst& b = found[i];
    size_t length = b.last - b.first + 1;
    // Onsets aligned where they fit best, and compared from the rings on: the
    // first millisecond or two (a burst of noise) come out changed by the
    // output's resampling, or not at all when the mixer starts late.
    double like = -1;
    const size_t count = span + size_t(kBurstGap / kStepSeconds) - kSkipSteps;
    for (size_t shift = 0; shift <= 2 * kAlignSteps; ++shift)
      if (b.first + shift >= kAlignSteps)
        like = std::max(like, likeness(heard, b.first + shift - kAlignSteps + kSkipSteps, meant,
                                       whole.first + kSkipSteps, count));
    say("burst %zu at %.0f ms: %.0f ms long (the click %.0f ms), likeness %.3f", i + 1, ms(b.first), ms(length),
        ms(span), like);
    if (std::fabs(ms(length) - ms(span)) > kLengthSlack * 1000) {
      say("FAIL: burst %zu is not as long as the click", i + 1);
      v.ok = false;
    }
    if (like < kMinimumLikeness) {
      say("FAIL: burst %zu does not sound like the click", i + 1);
      v.ok = false;
    }
  }
  return v;
}

}  // namespace click_check
