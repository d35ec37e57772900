// Multimedia file I/O over a file holding arbitrary bytes: the player's own walk
// (RIFF WAVE, "fmt ", "data") and a walk of every chunk a few levels deep. Each
// read goes into a buffer of exactly the size asked for, so a read past it, or
// a count larger than asked, shows; every handle is closed again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/scratch_file.h"
#include "platform/test_switches.h"
#include "platform/windows_subset.h"

namespace {

constexpr FOURCC kRiff = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC kList = mmioFOURCC('L', 'I', 'S', 'T');
constexpr LONG kLargestRead = 1 << 16;
constexpr int kDeepest = 4;
constexpr int kMostChunks = 256;

// Reads up to `bytes` (at most kLargestRead) into a buffer of that size.
void read_checked(HMMIO file, DWORD bytes) {
  const LONG want = bytes > DWORD(kLargestRead) ? kLargestRead : LONG(bytes);
  std::vector<char> buffer(size_t(want) + (want == 0));
  LONG got = mmioRead(file, buffer.data(), want);
  if (got < -1 || got > want) std::abort();
}

// The solenoid player's sequence of calls.
void player_walk(HMMIO file) {
  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return;
  if (riff.ckid != kRiff || riff.fccType != mmioFOURCC('W', 'A', 'V', 'E')) std::abort();
  MMCKINFO chunk{};
  chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
  if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return;
  WAVEFORMATEX format{};
  LONG got = mmioRead(file, reinterpret_cast<HPSTR>(&format), sizeof format);
  if (got < -1 || got > LONG(sizeof format)) std::abort();
  if (mmioAscend(file, &chunk, 0) != MMSYSERR_NOERROR) return;
  chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return;
  if (chunk.ckid != mmioFOURCC('d', 'a', 't', 'a')) std::abort();
  read_checked(file, chunk.cksize);
}

// Every chunk within `parent` (the whole file when null), and within each RIFF
// or LIST chunk below it.
void walk(HMMIO file, const MMCKINFO* parent, int depth, int& chunks) {
  for (;;) {
    if (++chunks > kMostChunks) return;
    MMCKINFO chunk{};
    if (mmioDescend(file, &chunk, parent, 0) != MMSYSERR_NOERROR) return;
    if (parent && chunk.dwDataOffset < parent->dwDataOffset) std::abort();
    if ((chunk.ckid == kRiff || chunk.ckid == kList) && depth < kDeepest) walk(file, &chunk, depth + 1, chunks);
    else read_checked(file, chunk.cksize);
    if (mmioAscend(file, &chunk, 0) != MMSYSERR_NOERROR) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = (fuzz::scratch_folder() / "input.wav").string();
  fuzz::write_file(path, data, size);
  platform_test::reset();

  std::string name = path;
  if (HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_ALLOCBUF | MMIO_READ)) {
    player_walk(file);
    if (mmioClose(file, 0) != MMSYSERR_NOERROR) std::abort();
  }
  if (HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_READ)) {
    int chunks = 0;
    walk(file, nullptr, 0, chunks);
    if (mmioClose(file, 0) != MMSYSERR_NOERROR) std::abort();
  }
  if (platform_test::held().files != 0) std::abort();
  platform_test::reset();
  return 0;
}
