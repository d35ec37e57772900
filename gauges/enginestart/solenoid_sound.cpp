// Solenoid sound player: finds the host's installation folder in the registry,
// opens DirectSound on the host's main window, and plays a RIFF WAVE file from
// the folder's Sound\ directory once per call. Any failure clears sound_enabled
// for good; nothing is reported.
#include "gauges/enginestart/solenoid_sound.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>
#else
#include "platform/windows_subset.h"
#endif

// ---- fixed texts ------------------------------------------------------------
static const char kMainWindowClass[] = "FS98MAIN";
static const char kHostKey[] = "SOFTWARE\\Microsoft\\Microsoft Games\\Flight Simulator\\7.0";
static const char kPlayerNameValue[] = "PlayerName";
static const char kPathValue[] = "path";
static const char kSoundFolder[] = "\\Sound\\";

// Both name blocks (the folder, and the folder with a file name) hold this many
// bytes, terminator included.
constexpr DWORD kNameBlockBytes = 260;
// Buffers of earlier plays whose sounds may still be playing.
constexpr int kEarlierBufferSlots = 8;

static_assert(sizeof(WAVEFORMATEX) == 18, "the wave format record is 18 bytes");
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(DSBUFFERDESC) == 36, "the buffer description is 36 bytes");
#endif

// ---- state ------------------------------------------------------------------
static DWORD sound_enabled = 1;
static char* sound_folder = nullptr;
static IDirectSound* sound_device = nullptr;
static IDirectSoundBuffer* sound_buffer = nullptr;  // the latest play's
static WAVEFORMATEX sound_format = {};
static HGLOBAL sound_data_block = nullptr;  // movable block of the wave data
static BYTE* sound_data = nullptr;          // its locked address
static DWORD sound_data_size = 0;
static IDirectSoundBuffer* sound_earlier_buffers[kEarlierBufferSlots] = {};

// ---- helpers ----------------------------------------------------------------
static int fail() {
  sound_enabled = 0;
  return 0;
}

// Length of a text, looking at no more than `limit` bytes; `limit` when no
// terminator lies within them.
static DWORD bounded_length(const char* text, DWORD limit) {
  DWORD length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return length;
}

static void free_sound_data() {
  if (!sound_data_block) return;
  if (sound_data) GlobalUnlock(sound_data_block);
  GlobalFree(sound_data_block);
  sound_data_block = nullptr;
  sound_data = nullptr;
}

static int fail_closing(HMMIO file) {
  mmioClose(file, 0);
  free_sound_data();
  return fail();
}

static bool still_playing(IDirectSoundBuffer* buffer) {
  DWORD status = 0;
  // A buffer whose state cannot be learnt is treated as playing and kept until close.
  return buffer->GetStatus(&status) != DS_OK || (status & DSBSTATUS_PLAYING);
}

// Gives back the buffers of earlier plays whose sounds have ended, and moves the
// latest buffer among them (or gives it back too). False when the latest is
// still playing and every slot holds a sound still playing.
static bool make_room_for_buffer() {
  for (IDirectSoundBuffer*& buffer : sound_earlier_buffers) {
    if (buffer && !still_playing(buffer)) {
      buffer->Release();
      buffer = nullptr;
    }
  }
  if (!sound_buffer) return true;
  if (!still_playing(sound_buffer)) {
    sound_buffer->Release();
    sound_buffer = nullptr;
    return true;
  }
  for (IDirectSoundBuffer*& slot : sound_earlier_buffers) {
    if (!slot) {
      slot = sound_buffer;
      sound_buffer = nullptr;
      return true;
    }
  }
  return false;
}

// ---- open -------------------------------------------------------------------
int solenoid_sound_open() {
  HWND window = FindWindowA(kMainWindowClass, nullptr);
  if (!window) return fail();
  sound_buffer = nullptr;
  sound_device = nullptr;

  IDirectSound* device = nullptr;
  if (DirectSoundCreate(nullptr, &device, nullptr) != DS_OK) return fail();
  sound_device = device;
  if (sound_device->SetCooperativeLevel(window, DSSCL_NORMAL) != DS_OK) return fail();

  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHostKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return fail();
  DWORD player_name_bytes = 0;
  if (RegQueryValueExA(key, kPlayerNameValue, nullptr, nullptr, nullptr, &player_name_bytes) !=
      ERROR_SUCCESS) {
    RegCloseKey(key);
    return fail();
  }

  sound_folder = static_cast<char*>(GlobalAlloc(GMEM_ZEROINIT, kNameBlockBytes));
  if (!sound_folder) {
    RegCloseKey(key);
    return fail();
  }
  DWORD folder_bytes = kNameBlockBytes;
  LONG read = RegQueryValueExA(key, kPathValue, nullptr, nullptr,
                               reinterpret_cast<BYTE*>(sound_folder), &folder_bytes);
  // The value may have been stored without its terminator: the folder must end
  // inside the block, and with "\Sound\" and a terminator still fit it.
  DWORD folder_length = bounded_length(sound_folder, kNameBlockBytes);
  if (read != ERROR_SUCCESS || folder_length + sizeof kSoundFolder > kNameBlockBytes) {
    RegCloseKey(key);
    GlobalFree(sound_folder);
    sound_folder = nullptr;
    return fail();
  }
  RegCloseKey(key);
  if (!lstrcatA(sound_folder, kSoundFolder)) {
    GlobalFree(sound_folder);
    sound_folder = nullptr;
    return fail();
  }
  return 1;
}

// ---- play -------------------------------------------------------------------
int solenoid_sound_play(const char* file_name) {
  if (!sound_enabled) return 0;
  if (!sound_device || !sound_folder) return fail();
  // Nine sounds at once: this one is left out rather than cut another short.
  if (!make_room_for_buffer()) return 0;

  // The full file name; one that does not fit its block is not opened.
  char* name = static_cast<char*>(GlobalAlloc(GMEM_ZEROINIT, kNameBlockBytes));
  if (!name) return fail();
  DWORD folder_length = bounded_length(sound_folder, kNameBlockBytes);
  DWORD file_length = bounded_length(file_name, kNameBlockBytes);
  if (folder_length + file_length >= kNameBlockBytes || !lstrcpyA(name, sound_folder) ||
      !lstrcatA(name, file_name)) {
    GlobalFree(name);
    return fail();
  }
  HMMIO file = mmioOpenA(name, nullptr, MMIO_ALLOCBUF | MMIO_READ);
  GlobalFree(name);
  if (!file) return fail();

  MMCKINFO riff = {};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return fail_closing(file);
  MMCKINFO chunk = {};
  chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
  if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return fail_closing(file);
  // 18 bytes even from a 16-byte chunk: the two past it land in the extra-size
  // field, which plain PCM does not use.
  if (mmioRead(file, reinterpret_cast<HPSTR>(&sound_format), sizeof sound_format) == -1)
    return fail_closing(file);
  if (mmioAscend(file, &chunk, 0) != MMSYSERR_NOERROR) return fail_closing(file);
  chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return fail_closing(file);
  sound_data_size = chunk.cksize;

  sound_data_block = GlobalAlloc(GMEM_MOVEABLE, sound_data_size);
  if (sound_data_block) sound_data = static_cast<BYTE*>(GlobalLock(sound_data_block));
  if (!sound_data) return fail_closing(file);
  // A chunk that claims more bytes than the file holds would leave part of the
  // block unread: only a complete read is played.
  if (sound_data_size > 0x7FFFFFFFu ||
      mmioRead(file, reinterpret_cast<HPSTR>(sound_data), static_cast<LONG>(sound_data_size)) !=
          static_cast<LONG>(sound_data_size))
    return fail_closing(file);
  mmioClose(file, 0);

  DSBUFFERDESC description = {};
  description.dwSize = sizeof description;
  description.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
  description.dwBufferBytes = sound_data_size;
  description.lpwfxFormat = &sound_format;
  IDirectSoundBuffer* buffer = nullptr;
  if (sound_device->CreateSoundBuffer(&description, &buffer, nullptr) != DS_OK) {
    free_sound_data();
    return fail();
  }
  sound_buffer = buffer;

  void* region1 = nullptr;
  void* region2 = nullptr;
  DWORD region1_bytes = 0;
  DWORD region2_bytes = 0;
  if (sound_buffer->Lock(0, sound_data_size, &region1, &region1_bytes, &region2, &region2_bytes, 0) !=
      DS_OK) {
    free_sound_data();
    return fail();
  }
  // The lock spans the whole buffer from 0, so the first region takes all of it.
  DWORD first = region1_bytes < sound_data_size ? region1_bytes : sound_data_size;
  std::memcpy(region1, sound_data, first);
  DWORD rest = sound_data_size - first;
  if (rest && region2) std::memcpy(region2, sound_data + first, rest < region2_bytes ? rest : region2_bytes);
  HRESULT unlocked = sound_buffer->Unlock(region1, region1_bytes, region2, region2_bytes);
  // The buffer holds its own copy now.
  free_sound_data();
  if (unlocked != DS_OK) return fail();

  if (sound_buffer->SetCurrentPosition(0) != DS_OK) return fail();
  if (sound_buffer->Play(0, 0, 0) != DS_OK) return fail();
  return 1;
}

// ---- close ------------------------------------------------------------------
void solenoid_sound_close() {
  if (sound_folder) {
    GlobalFree(sound_folder);
    sound_folder = nullptr;
  }
  for (IDirectSoundBuffer*& buffer : sound_earlier_buffers) {
    if (buffer) {
      buffer->Release();
      buffer = nullptr;
    }
  }
  if (sound_buffer) {
    sound_buffer->Release();
    sound_buffer = nullptr;
  }
  if (sound_device) {
    sound_device->Release();
    sound_device = nullptr;
  }
}
