// DirectSound for native builds: a device object on the configured audio output
// and secondary buffers that hold PCM samples and play them once.
#include <algorithm>
#include <cstddef>
#include <set>

#include "platform/detail.h"

namespace {

using platform::detail::LoggedCall;
using platform::detail::Output;
using platform::detail::SoundFormat;
using platform::detail::Voice;

// Implements DirectSoundCreate, the device it returns and the buffers that device creates. The
// device shares its output with each buffer; a caller sets a cooperative level, creates a buffer,
// writes samples through Lock and then calls Play, which hands a copy of them to the output and
// keeps the Voice it gets back. Objects start with one reference and delete themselves at the last
// Release, while two sets of live objects supply the held counts. Each interface method opens with
// a LoggedCall.
constexpr HRESULT kInvalidParam = static_cast<HRESULT>(0x80070057u);     // DSERR_INVALIDPARAM
constexpr HRESULT kGeneric = static_cast<HRESULT>(0x80004005u);          // DSERR_GENERIC
constexpr HRESULT kBadFormat = static_cast<HRESULT>(0x88780064u);        // DSERR_BADFORMAT
constexpr HRESULT kNoDriver = static_cast<HRESULT>(0x88780078u);         // DSERR_NODRIVER
constexpr HRESULT kNoAggregation = static_cast<HRESULT>(0x80040110u);    // DSERR_NOAGGREGATION
constexpr HRESULT kPriorityNeeded = static_cast<HRESULT>(0x88780046u);   // DSERR_PRIOLEVELNEEDED
constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000Eu);      // DSERR_OUTOFMEMORY

constexpr DWORD kPrimaryBuffer = 0x1;  // DSBCAPS_PRIMARYBUFFER
// CreateSoundBuffer refuses a description with any flag outside this set.
constexpr DWORD kKnownBufferFlags = 0x2 /*STATIC*/ | 0x8 /*LOCSOFTWARE*/ | DSBCAPS_CTRLFREQUENCY |
                                    DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | 0x4000 /*STICKYFOCUS*/ |
                                    0x8000 /*GLOBALFOCUS*/ | 0x10000 /*GETCURRENTPOSITION2*/;
constexpr DWORD kLockEntireBuffer = 0x2;  // DSBLOCK_ENTIREBUFFER
constexpr DWORD kSmallestBuffer = 4;          // DSBSIZE_MIN
constexpr DWORD kLargestBuffer = 0x0FFFFFFF;  // DSBSIZE_MAX
constexpr WORD kFormatPcm = 1;                // WAVE_FORMAT_PCM

class SoundBuffer;
class SoundDevice;

// Live buffers, not owned: the constructor adds each one and the last Release takes it out. Being
// a function's static, the set is made at first use.
std::set<SoundBuffer*>& buffers() {
  static std::set<SoundBuffer*> set;
  return set;
}
std::set<SoundDevice*>& devices() {
  static std::set<SoundDevice*> set;
  return set;
}

// One block of PCM samples and at most one voice playing it. data_ keeps its size for the buffer's
// whole life, so the pointers Lock gives out stay valid until the last Release. The private
// destructor leaves Release as the only way to delete it.
class SoundBuffer final : public IDirectSoundBuffer {
 public:
  SoundBuffer(std::shared_ptr<Output> output, const SoundFormat& format, DWORD bytes)
      : output_(std::move(output)), format_(format), data_(bytes, 0) {
    buffers().insert(this);
  }

  // voice_ is null before the first Play and after one the output refused.
  bool playing() const { return voice_ && voice_->playing(); }

  HRESULT GetStatus(LPDWORD status) override {
    LoggedCall call("IDirectSoundBuffer::GetStatus");
    if (call.armed() || !status) return call.failed(kInvalidParam);
    *status = playing() ? DSBSTATUS_PLAYING : 0;
    return DS_OK;
  }

  // Treats the data as a ring and gives out up to two regions that point straight into data_. With
  // 1000 bytes in the buffer, offset 800 and 300 bytes, region 1 is the 200 bytes from 800 and
  // region 2 the 100 bytes from the start.
  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* region1, LPDWORD region1_bytes, LPVOID* region2,
               LPDWORD region2_bytes, DWORD flags) override {
    LoggedCall call("IDirectSoundBuffer::Lock", std::to_string(offset) + " " + std::to_string(bytes));
    const auto size = static_cast<DWORD>(data_.size());
    // The flag replaces the byte count but not the offset, so offset 800 of 1000 still gives two
    // regions, of 200 and 800 bytes.
    if (flags & kLockEntireBuffer) bytes = size;
    // offset < size keeps the subtraction below from wrapping around, and bytes <= size keeps the
    // second region from reaching into the first.
    if (call.armed() || !region1 || !region1_bytes || (flags & ~kLockEntireBuffer) ||
        offset >= size || bytes == 0 || bytes > size)
      return call.failed(kInvalidParam);
    DWORD first = std::min(bytes, size - offset);
    DWORD second = bytes - first;
    // A lock that wraps needs somewhere to put the second region; a caller that passes none is
    // refused rather than given a shorter lock.
    if (second && (!region2 || !region2_bytes)) return call.failed(kInvalidParam);
    // Remembered for Unlock to compare with; a further Lock replaces it.
    locked_ = {data_.data() + offset, first, second ? data_.data() : nullptr, second};
    *region1 = locked_.region1;
    *region1_bytes = first;
    if (region2) *region2 = locked_.region2;
    if (region2_bytes) *region2_bytes = second;
    return DS_OK;
  }

  // The pointers must be the ones the last Lock gave, with region 2 null if it did not wrap. The
  // byte counts may be smaller, for a caller that wrote less than it locked. Nothing is copied
  // here, as the writes went directly into data_, and a refused call leaves the lock in place.
  HRESULT Unlock(LPVOID region1, DWORD region1_bytes, LPVOID region2, DWORD region2_bytes) override {
    LoggedCall call("IDirectSoundBuffer::Unlock");
    if (call.armed() || !locked_.region1 || region1 != locked_.region1 ||
        region1_bytes > locked_.region1_bytes || region2 != locked_.region2 ||
        region2_bytes > locked_.region2_bytes)
      return call.failed(kInvalidParam);
    locked_ = {};
    return DS_OK;
  }

  // Takes effect at the next Play and does not move a voice already playing. Play leaves position_
  // as it is, so a later Play starts from the same place again.
  HRESULT SetCurrentPosition(DWORD position) override {
    LoggedCall call("IDirectSoundBuffer::SetCurrentPosition", std::to_string(position));
    if (call.armed() || position >= data_.size()) return call.failed(kInvalidParam);
    position_ = position;
    return DS_OK;
  }

  // Plays from the play position to the end, once. Looping is not offered.
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
    LoggedCall call("IDirectSoundBuffer::Play");
    if (call.armed() || reserved != 0 || priority != 0 || flags != 0) return call.failed(kInvalidParam);
    // A buffer still playing goes on undisturbed: the call succeeds and counts as a start, but no
    // second voice begins.
    if (playing()) {
      platform::detail::note_sound_started();
      return DS_OK;
    }
    // Starts on a whole sample frame: with a block of 4 bytes, position 10 becomes 8. The next
    // lines copy the data from there, so later writes to the buffer do not reach the voice, and
    // drop a partial frame at the end.
    DWORD start = position_ - position_ % format_.block_align;
    std::vector<uint8_t> samples(data_.begin() + start, data_.end());
    samples.resize(samples.size() - samples.size() % format_.block_align);
    // The old voice, already finished, is destroyed here; if the output refuses, voice_ becomes
    // null and the buffer counts as not playing.
    voice_ = output_->play(format_, std::move(samples));
    if (!voice_) return call.failed(kGeneric);
    platform::detail::note_sound_started();
    return DS_OK;
  }

  // Leaves the set before the delete, so the held counts never meet a dead pointer. The delete
  // ends the voice, which can block while a device sound finishes.
  ULONG Release() override {
    LoggedCall call("IDirectSoundBuffer::Release");
    if (--references_ > 0) return references_;
    buffers().erase(this);
    delete this;
    return 0;
  }

 private:
  ~SoundBuffer() = default;  // the voice ends with the buffer (a device sound plays out first)

  // The regions of the last Lock; a null region1 means nothing is locked.
  struct Locked {
    uint8_t* region1 = nullptr;
    DWORD region1_bytes = 0;
    uint8_t* region2 = nullptr;
    DWORD region2_bytes = 0;
  };

  ULONG references_ = 1;
  // Shared with the device, so the buffer can still play after the device is released.
  std::shared_ptr<Output> output_;
  SoundFormat format_;
  std::vector<uint8_t> data_;
  DWORD position_ = 0;
  Locked locked_;
  std::unique_ptr<Voice> voice_;
};

// Writes `out` only on success. A missing format gets a different code from an unsupported one,
// because CreateSoundBuffer reports only the latter to the host.
HRESULT check_format(const WAVEFORMATEX* format, SoundFormat& out) {
  if (!format) return kInvalidParam;
  if (format->wFormatTag != kFormatPcm) return kBadFormat;
  if (format->nChannels < 1 || format->nChannels > 2) return kBadFormat;
  if (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) return kBadFormat;
  if (format->nSamplesPerSec < 100 || format->nSamplesPerSec > 200000) return kBadFormat;
  // 16-bit stereo must give 2 * 16 / 8 = 4. The check also means block_align is at least 1, which
  // the divisions in Play and in the capture output rely on.
  if (format->nBlockAlign != format->nChannels * format->wBitsPerSample / 8) return kBadFormat;
  // The extra-size field means nothing for PCM and is not looked at.
  out = {.channels = format->nChannels,
         .samples_per_second = format->nSamplesPerSec,
         .bits_per_sample = format->wBitsPerSample,
         .block_align = format->nBlockAlign};
  return DS_OK;
}

class SoundDevice final : public IDirectSound {
 public:
  explicit SoundDevice(std::shared_ptr<Output> output) : output_(std::move(output)) {
    devices().insert(this);
  }

  // `*buffer` is set to null before the later checks, so a failure past that point leaves no stale
  // pointer with the caller.
  HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer,
                            IUnknown* outer) override {
    LoggedCall call("IDirectSound::CreateSoundBuffer",
                    description ? std::to_string(description->dwBufferBytes) : "");
    if (!description || !buffer) return call.failed(kInvalidParam);
    *buffer = nullptr;
    if (outer) return call.failed(kNoAggregation);
    if (call.armed()) return call.failed(kOutOfMemory);
    // Zero until SetCooperativeLevel has succeeded, which must therefore come first.
    if (!cooperative_level_) return call.failed(kPriorityNeeded);
    // Two structure sizes are accepted: the full one and the shorter one that ends before
    // guid3DAlgorithm.
    if ((description->dwSize != sizeof(DSBUFFERDESC) &&
         description->dwSize != offsetof(DSBUFFERDESC, guid3DAlgorithm)) ||
        (description->dwFlags & kPrimaryBuffer) || (description->dwFlags & ~kKnownBufferFlags) ||
        description->dwBufferBytes < kSmallestBuffer || description->dwBufferBytes > kLargestBuffer ||
        description->dwReserved != 0) {
      // Only 1 to 3 bytes are reported, as a sound too short to play; the other refusals here stay
      // silent.
      if (description->dwBufferBytes > 0 && description->dwBufferBytes < kSmallestBuffer)
        platform::detail::report_sound_problem("the sound holds " + std::to_string(description->dwBufferBytes) +
                                               " bytes, fewer than the " + std::to_string(kSmallestBuffer) +
                                               " a sound buffer takes");
      return call.failed(kInvalidParam);
    }
    SoundFormat format;
    if (HRESULT result = check_format(description->lpwfxFormat, format); result != DS_OK) {
      if (result == kBadFormat)
        platform::detail::report_sound_problem(
            "the sound's format is not one the output plays (PCM, 8 or 16 bits, mono or stereo, "
            "100 to 200000 samples a second)");
      return call.failed(result);
    }
    *buffer = new SoundBuffer(output_, format, description->dwBufferBytes);
    return DS_OK;
  }

  // The window must be one the platform layer knows. The level is stored, but CreateSoundBuffer
  // only asks whether it is nonzero.
  HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
    LoggedCall call("IDirectSound::SetCooperativeLevel", std::to_string(level));
    if (call.armed() || !platform::detail::window_exists(window) || level < 1 || level > 4)
      return call.failed(kInvalidParam);
    cooperative_level_ = level;
    return DS_OK;
  }

  ULONG Release() override {
    LoggedCall call("IDirectSound::Release");
    if (--references_ > 0) return references_;
    devices().erase(this);
    delete this;
    return 0;
  }

 private:
  ~SoundDevice() = default;

  ULONG references_ = 1;
  DWORD cooperative_level_ = 0;
  std::shared_ptr<Output> output_;
};

}  // namespace

namespace platform::detail {
size_t held_devices() { return devices().size(); }
size_t held_buffers() { return buffers().size(); }
size_t held_playing() {
  size_t count = 0;
  for (SoundBuffer* buffer : buffers()) count += buffer->playing();
  return count;
}
}  // namespace platform::detail

// Opens the output chosen at the time of the call, so a later set_audio_output does not change
// this device.
extern "C" HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* result, IUnknown* outer) {
  LoggedCall call("DirectSoundCreate");
  if (!result) return call.failed(kInvalidParam);
  *result = nullptr;
  if (outer) return call.failed(kNoAggregation);
  // Only the default device, a null GUID, exists. An armed failure returns before any output is
  // opened, so nothing is reported to the host.
  if (call.armed() || device) return call.failed(kNoDriver);
  std::string why;
  std::shared_ptr<Output> output = platform::detail::open_configured_output(why);
  if (!output) {
    // `why` is empty when the configuration asks for no output; that is a choice and not a problem
    // to report.
    if (!why.empty()) platform::detail::report_sound_problem(why);
    return call.failed(kNoDriver);
  }
  *result = new SoundDevice(std::move(output));
  return DS_OK;
}
