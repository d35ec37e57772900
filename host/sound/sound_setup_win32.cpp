// The host's sound set-up on Windows (gaugehost.exe): the simulator's own calls
// are the real ones, so the host owns a real hidden main window of class
// "FS98MAIN", keeps the simulator's registry key for the run, and the engine
// start panel plays through the system's DirectSound.
//
// The registry key is the real machine's: a simulator installed there keeps its
// values. A folder given by the user (even the default one) is written as
// "path" for the run; with the default, an existing "path" is used as found and
// only a missing one gets the folder beside gaugehost.exe. clear(), the end of
// the program, and a console's Ctrl-C, Ctrl-Break or close put back exactly
// what was there before. A folder the player cannot be given a name of (see
// player_folder) is said to Settings::on_problem when a module opens DirectSound.
//
// Every module the loader opens has its DirectSound import watched: a buffer
// play that succeeds is counted (sounds_started), a buffer released while it
// still plays is let finish first, and a device released before its latest
// sound has had time to come out of the speakers waits for that, so a gauge
// killed right after a click does not cut it short.
#define CINTERFACE  // COM objects as C records, so their method tables can be wrapped
#include <windows.h>
#include <dsound.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "host/file_path.h"

#include "host/loader.h"
#include "host/sound/sound_setup.h"

namespace host::sound {

namespace {

namespace fs = std::filesystem;

constexpr DWORD kLongestWaitMs = 3000;  // a buffer still playing at release
constexpr DWORD kOutputLatencyMs = 250;  // from the mix to the output, at most

// ---- registry -------------------------------------------------------------------

struct SavedValue {
  std::string name;
  std::optional<std::vector<BYTE>> before;  // none: the value did not exist
  DWORD type = REG_SZ;
};

// The values are put back from the thread a console event comes on, too.
SRWLOCK registry_lock = SRWLOCK_INIT;
struct RegistryLock {
  RegistryLock() { AcquireSRWLockExclusive(&registry_lock); }
  ~RegistryLock() { ReleaseSRWLockExclusive(&registry_lock); }
};

struct State {
  HWND window = nullptr;
  bool key_created = false;       // the key did not exist before configure()
  std::vector<SavedValue> saved;  // values written, with what they held before
  unsigned started = 0;
  // Why the player cannot read the folder written as "path"; said to
  // on_problem when a module opens DirectSound, where its player starts.
  std::string folder_problem;
  std::function<void(const std::string& why)> on_problem;
};

// A plain global, made before undo_at_exit below and so gone only after it.
State the_state;
State& state() { return the_state; }

// Values are read and put back through the wide calls, as the bytes they
// hold: the ANSI calls would turn a folder name outside the ANSI code page
// into '?' and put that back in its place.
std::optional<std::vector<BYTE>> read_value(HKEY key, const char* name, DWORD& type) {
  const std::wstring wide_name = to_wide(name);
  DWORD size = 0;
  if (RegQueryValueExW(key, wide_name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  std::vector<BYTE> data(size);
  if (size && RegQueryValueExW(key, wide_name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  data.resize(size);
  return data;
}

void write_string(HKEY key, const char* name, const std::wstring& text) {
  SavedValue saved{name, std::nullopt, REG_SZ};
  saved.before = read_value(key, name, saved.type);
  if (RegSetValueExW(key, to_wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     DWORD((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS)
    state().saved.push_back(std::move(saved));
}

// The folder as the player reads it: "C:/sim" and "C:\sim" alike reach it as
// "C:\sim". The player reads the value and opens the sound through the ANSI
// calls, so a folder whose name the ANSI code page cannot hold is given in
// its short (8.3) form, which is ASCII, where the file system keeps one. Where
// it keeps none (short names turned off on the drive) the folder is written as
// it is, the player finds no sound there, and `problem` says why; so it does
// for a folder that is not there.
struct PlayerFolder {
  std::wstring folder;
  std::string problem;
};

// Test seam: GAUGEHOST_TEST_NO_SHORT_NAMES set makes every folder one without
// a short name, as on a drive that keeps none (wine always makes one).
bool short_names_kept() {
  wchar_t value[2];
  return GetEnvironmentVariableW(L"GAUGEHOST_TEST_NO_SHORT_NAMES", value, 2) == 0;
}

PlayerFolder player_folder(const std::string& folder) {
  std::wstring wide = to_wide(folder);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  auto ansi = [](const std::wstring& text) {
    BOOL lost = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), int(text.size()), nullptr, 0, nullptr, &lost);
    return !lost;
  };
  const std::string named = "the simulator folder " + from_wide(wide);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {wide, named + " is not there"};
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {wide, named + " is a file, not a folder"};
  if (ansi(wide)) return {wide, ""};
  std::wstring short_form(32768, L'\0');
  const DWORD n =
      short_names_kept() ? GetShortPathNameW(wide.c_str(), short_form.data(), DWORD(short_form.size())) : 0;
  if (n > 0 && n < short_form.size()) {
    short_form.resize(n);
    if (ansi(short_form)) return {short_form, ""};
  }
  return {wide, named + " is named outside the ANSI code page (" + std::to_string(GetACP()) +
                    ") and has no short (8.3) name; the engine start panel reads the folder through the ANSI "
                    "calls and cannot open its sound there (name the folder in the code page's letters, or "
                    "keep short names on its drive)"};
}

void set_registry(const Settings& settings) {
  const RegistryLock locked;
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSimulatorKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                      &disposition) != ERROR_SUCCESS)
    return;
  state().key_created = disposition == REG_CREATED_NEW_KEY;
  DWORD type = 0;
  bool has_path = read_value(key, "path", type).has_value();
  if (settings.simulator_folder_given || !has_path) {
    PlayerFolder folder = player_folder(settings.simulator_folder);
    write_string(key, "path", folder.folder);
    state().folder_problem = std::move(folder.problem);
  }
  if (!read_value(key, "PlayerName", type)) write_string(key, "PlayerName", to_wide(settings.player_name));
  RegCloseKey(key);
}

void restore_registry() {
  const RegistryLock locked;
  State& s = state();
  if (s.saved.empty() && !s.key_created) return;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSimulatorKey, 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
    for (auto it = s.saved.rbegin(); it != s.saved.rend(); ++it) {
      if (it->before)
        RegSetValueExW(key, to_wide(it->name).c_str(), 0, it->type, it->before->data(), DWORD(it->before->size()));
      else
        RegDeleteValueW(key, to_wide(it->name).c_str());
    }
    RegCloseKey(key);
  }
  if (s.key_created) RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSimulatorKey);
  s.saved.clear();
  s.key_created = false;
}

// Ctrl-C, Ctrl-Break and the console closing end the process without the
// program's end: the values are put back first, then the process ends with
// the code the system gives an interrupted program.
BOOL WINAPI on_console_end(DWORD) {
  restore_registry();
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

// ---- the main window -------------------------------------------------------------

HWND create_main_window() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.hInstance = instance;
  window_class.lpszClassName = kMainWindowClass;
  if (!RegisterClassA(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  // Never shown: the player only looks for it and hands it to DirectSound.
  return CreateWindowExA(0, kMainWindowClass, kMainWindowTitle, WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                         nullptr, instance, nullptr);
}

// ---- watching DirectSound ----------------------------------------------------------

using DirectSoundCreateRoutine = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);
DirectSoundCreateRoutine real_direct_sound_create = nullptr;
IDirectSoundVtbl device_methods;
IDirectSoundVtbl* real_device_methods = nullptr;
IDirectSoundBufferVtbl buffer_methods;
IDirectSoundBufferVtbl* real_buffer_methods = nullptr;

std::map<IDirectSoundBuffer*, DWORD> buffer_lengths;  // milliseconds of sound each holds
DWORD sound_end = 0;                                   // tick count when the latest sound ends
bool sound_ends = false;

HRESULT WINAPI buffer_play(IDirectSoundBuffer* self, DWORD reserved, DWORD priority, DWORD flags) {
  HRESULT result = real_buffer_methods->Play(self, reserved, priority, flags);
  if (result == DS_OK) {
    ++state().started;
    DWORD end = GetTickCount() + buffer_lengths[self];
    if (!sound_ends || LONG(end - sound_end) > 0) sound_end = end;
    sound_ends = true;
  }
  return result;
}

ULONG WINAPI buffer_release(IDirectSoundBuffer* self) {
  DWORD status = 0;
  for (DWORD waited = 0; waited < kLongestWaitMs; waited += 10) {
    if (real_buffer_methods->GetStatus(self, &status) != DS_OK || !(status & DSBSTATUS_PLAYING)) break;
    Sleep(10);
  }
  ULONG left = real_buffer_methods->Release(self);
  if (left == 0) buffer_lengths.erase(self);
  return left;
}

ULONG WINAPI device_release(IDirectSound* self) {
  if (sound_ends) {
    LONG wait = LONG(sound_end + kOutputLatencyMs - GetTickCount());
    if (wait > 0) Sleep(DWORD(std::min<LONG>(wait, LONG(kLongestWaitMs))));
    sound_ends = false;
  }
  return real_device_methods->Release(self);
}

HRESULT WINAPI device_create_buffer(IDirectSound* self, LPCDSBUFFERDESC description, LPLPDIRECTSOUNDBUFFER buffer,
                                    LPUNKNOWN outer) {
  HRESULT result = real_device_methods->CreateSoundBuffer(self, description, buffer, outer);
  if (result == DS_OK && buffer && *buffer) {
    if (!real_buffer_methods) {
      real_buffer_methods = (*buffer)->lpVtbl;
      buffer_methods = *real_buffer_methods;
      buffer_methods.Play = buffer_play;
      buffer_methods.Release = buffer_release;
    }
    if ((*buffer)->lpVtbl == real_buffer_methods) (*buffer)->lpVtbl = &buffer_methods;
    DWORD rate = description && description->lpwfxFormat ? description->lpwfxFormat->nAvgBytesPerSec : 0;
    buffer_lengths[*buffer] = rate ? DWORD(uint64_t(description->dwBufferBytes) * 1000 / rate) : 0;
  }
  return result;
}

HRESULT WINAPI direct_sound_create(LPCGUID guid, LPDIRECTSOUND* device, LPUNKNOWN outer) {
  if (!state().folder_problem.empty() && state().on_problem) state().on_problem(state().folder_problem);
  HRESULT result = real_direct_sound_create(guid, device, outer);
  if (result == DS_OK && device && *device) {
    if (!real_device_methods) {
      real_device_methods = (*device)->lpVtbl;
      device_methods = *real_device_methods;
      device_methods.CreateSoundBuffer = device_create_buffer;
      device_methods.Release = device_release;
    }
    if ((*device)->lpVtbl == real_device_methods) (*device)->lpVtbl = &device_methods;
  }
  return result;
}

// Points the module's import of dsound.dll!DirectSoundCreate at the wrapper.
void watch_module(void* handle) {
  loader::redirect_import(handle, "dsound.dll", "DirectSoundCreate", reinterpret_cast<void*>(&direct_sound_create),
                          reinterpret_cast<void**>(&real_direct_sound_create));
}

// The program's end undoes the set-up, as clear() does.
struct UndoAtExit {
  ~UndoAtExit() { clear(); }
} undo_at_exit;

}  // namespace

std::string Settings::default_simulator_folder() {
  const fs::path exe = to_path(loader::executable_path());
  return exe.empty() ? std::string("sim") : from_path(exe.parent_path() / "sim");
}

void configure(const Settings& settings) {
  clear();
  loader::set_open_hook(watch_module);
  // No output: no main window either, so the player finds none and stays silent.
  if (settings.output == Output::None) return;
  if (settings.main_window) state().window = create_main_window();
  state().on_problem = settings.on_problem;
  static const bool handler_set = SetConsoleCtrlHandler(on_console_end, TRUE) != 0;
  (void)handler_set;
  set_registry(settings);
}

void clear() {
  State& s = state();
  if (s.window) DestroyWindow(s.window);
  s.window = nullptr;
  restore_registry();
  s.started = 0;
  s.folder_problem.clear();
  s.on_problem = nullptr;
}

std::vector<std::string> captured_sounds() { return {}; }

bool can_capture() { return false; }

unsigned sounds_started() { return state().started; }

bool device_available() {
  LPDIRECTSOUND device = nullptr;
  if (DirectSoundCreate(nullptr, &device, nullptr) != DS_OK || !device) return false;
  device->lpVtbl->Release(device);
  return true;
}

}  // namespace host::sound
