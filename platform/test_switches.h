// Test-only controls of the native platform layer: make one named call fail, read
// the log of calls, count what is still held, and hold capture sounds "playing".
// Call names are those of windows_subset.h; methods are named with their
// interface, e.g. "IDirectSoundBuffer::Play".
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows_subset.h"

namespace platform_test {

// The nth call (1 = the next) of `call` from now on fails as that call fails on
// Windows (a null handle, an error result, -1 from mmioRead). Several may be armed.
PLATFORM_API void fail_call(const std::string& call, int nth = 1);
PLATFORM_API void clear_failures();

struct Call {
  std::string name;    // e.g. "mmioOpenA"
  std::string detail;  // arguments worth checking: a file name, a value name, a block size
  bool failed;         // the call reported failure (armed, or for a reason of its own)
};
PLATFORM_API const std::vector<Call>& call_log();
PLATFORM_API void clear_call_log();
PLATFORM_API std::vector<std::string> call_names();  // names only, in order
// Called after each logged call (e.g. to interleave it with a host's key events).
PLATFORM_API void on_call(std::function<void(const Call&)> observer);

// What is held right now.
struct Held {
  size_t global_blocks = 0;
  size_t registry_keys = 0;
  size_t files = 0;
  size_t devices = 0;
  size_t buffers = 0;
  size_t playing = 0;  // buffers whose sound is still playing
};
PLATFORM_API Held held();

// Frees every global block and closes every registry key still held, as the
// end of a process would: for a test whose injected failure of GlobalFree or
// RegCloseKey kept one (as it does on Windows).
PLATFORM_API void give_back_held();

// Capture sounds last as long as their samples; this makes every one report
// playing (true) or finished (false) until cleared with std::nullopt.
PLATFORM_API void hold_capture_playing(std::optional<bool> playing);

// Failures, log, observer and the capture override back to none. Windows, the
// registry and the audio output are the host's and stay as they are.
PLATFORM_API void reset();

}  // namespace platform_test
