// The Windows calls the solenoid sound player makes, for native builds: window
// lookup, registry, global memory, text copy, multimedia file I/O and DirectSound.
// Only what the player uses is declared; names, argument order and the meaning of
// results follow the Windows calls so that one player source serves both targets.
// libgauge_platform.so implements them (platform/README.md).
#pragma once
#include <cstddef>
#include <cstdint>

// Gives the Windows types fixed sizes for native builds and declares the calls with C linkage,
// exported from the shared library. Handles point to types that are only declared here, so a
// caller can do no more than pass them back. Registry keys, files and global blocks each follow an
// order: open or allocate, use, then close or free. DirectSound objects come from
// DirectSoundCreate and CreateSoundBuffer and are used through their virtual methods.
#define PLATFORM_API __attribute__((visibility("default")))
#define WINAPI

// ---- basic types --------------------------------------------------------
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using UINT = uint32_t;
using BOOL = int32_t;
using HRESULT = int32_t;
using SIZE_T = size_t;
using FOURCC = DWORD;
using MMRESULT = UINT;
using REGSAM = DWORD;
using LPSTR = char*;
using LPCSTR = const char*;
using HPSTR = char*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPVOID = void*;

struct HWND__;
using HWND = HWND__*;
struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using HGLOBAL = void*;
struct HMMIO__;
using HMMIO = HMMIO__*;
struct MMIOINFO;  // never passed: the player opens files without one
using LPMMIOINFO = MMIOINFO*;
struct IUnknown;  // aggregation is never used

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using LPCGUID = const GUID*;

// ---- window lookup ------------------------------------------------------
extern "C" PLATFORM_API HWND WINAPI FindWindowA(LPCSTR class_name, LPCSTR window_name);

// ---- registry -----------------------------------------------------------
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
// Contains the 0x1 bit that RegQueryValueExA requires of a key's access mask.
constexpr REGSAM KEY_READ = 0x20019;
constexpr LONG ERROR_SUCCESS = 0;

extern "C" PLATFORM_API LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options,
                                                  REGSAM access, PHKEY result);
// data_bytes holds the room in data on entry and the value's size on return; null data asks for
// the size alone.
extern "C" PLATFORM_API LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD reserved,
                                                     LPDWORD type, LPBYTE data, LPDWORD data_bytes);
extern "C" PLATFORM_API LONG WINAPI RegCloseKey(HKEY key);

// ---- global memory and text ---------------------------------------------
constexpr UINT GMEM_MOVEABLE = 0x2;
constexpr UINT GMEM_ZEROINIT = 0x40;

// Returns null for flags other than the two above and for more than 1 << 30 bytes. A movable block
// of zero bytes gets a handle, but GlobalLock fails on it.
extern "C" PLATFORM_API HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
extern "C" PLATFORM_API LPVOID WINAPI GlobalLock(HGLOBAL block);
// Zero means either that no lock is left or that the call failed; nonzero means locks remain.
extern "C" PLATFORM_API BOOL WINAPI GlobalUnlock(HGLOBAL block);
// Null means success; a failure returns the handle itself.
extern "C" PLATFORM_API HGLOBAL WINAPI GlobalFree(HGLOBAL block);
// No length is checked: destination needs room for the text and its terminating zero.
extern "C" PLATFORM_API LPSTR WINAPI lstrcpyA(LPSTR destination, LPCSTR source);
// Destination must already hold a terminated string, with room behind it for source.
extern "C" PLATFORM_API LPSTR WINAPI lstrcatA(LPSTR destination, LPCSTR source);

// ---- multimedia file I/O ------------------------------------------------
constexpr MMRESULT MMSYSERR_NOERROR = 0;
// Being zero, it cannot be tested with &; mmioOpenA masks the access bits and compares.
constexpr DWORD MMIO_READ = 0x0;
constexpr DWORD MMIO_ALLOCBUF = 0x10000;
constexpr UINT MMIO_FINDCHUNK = 0x10;
constexpr UINT MMIO_FINDRIFF = 0x20;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
  // The BYTE casts keep a negative char from spreading its sign over the other bytes. "RIFF"
  // becomes 0x46464952, first letter lowest, matching a little-endian read of the file.
  return static_cast<FOURCC>(static_cast<BYTE>(a)) | static_cast<FOURCC>(static_cast<BYTE>(b)) << 8 |
         static_cast<FOURCC>(static_cast<BYTE>(c)) << 16 | static_cast<FOURCC>(static_cast<BYTE>(d)) << 24;
}

// Serves as input and output of mmioDescend: ckid or fccType names the chunk to find, and a match
// overwrites the whole structure.
struct MMCKINFO {
  FOURCC ckid;         // chunk identifier
  DWORD cksize;        // bytes of the chunk's data (a RIFF chunk's include its form type)
  FOURCC fccType;      // form type of a RIFF chunk
  // For a RIFF chunk at offset 0 this is 8, where the form type lies; the chunks inside begin at
  // 12.
  DWORD dwDataOffset;  // file offset of the chunk's data
  DWORD dwFlags;
};
using LPMMCKINFO = MMCKINFO*;

extern "C" PLATFORM_API HMMIO WINAPI mmioOpenA(LPSTR file_name, LPMMIOINFO info, DWORD flags);
// With a parent, the search stops at the end of its data. Success leaves the file at the chunk's
// data, or past the form type for RIFF and LIST.
extern "C" PLATFORM_API MMRESULT WINAPI mmioDescend(HMMIO file, LPMMCKINFO chunk,
                                                    const MMCKINFO* parent, UINT flags);
// Returns the bytes read, fewer at the end of the file, or -1. It does not stop at the chunk's
// end, so the caller limits bytes to cksize.
extern "C" PLATFORM_API LONG WINAPI mmioRead(HMMIO file, HPSTR destination, LONG bytes);
// Moves past the data and its pad byte: data at 20 with size 5 ends at 26.
extern "C" PLATFORM_API MMRESULT WINAPI mmioAscend(HMMIO file, LPMMCKINFO chunk, UINT flags);
// A valid handle is gone afterwards even if an error is returned, so it must not be closed twice.
extern "C" PLATFORM_API MMRESULT WINAPI mmioClose(HMMIO file, UINT flags);

// ---- DirectSound --------------------------------------------------------
#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
// Without the packing, the DWORD members would round the size up to 20.
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");
using LPWAVEFORMATEX = WAVEFORMATEX*;

struct DSBUFFERDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwReserved;
  LPWAVEFORMATEX lpwfxFormat;
  GUID guid3DAlgorithm;
};
using LPCDSBUFFERDESC = const DSBUFFERDESC*;

constexpr HRESULT DS_OK = 0;
constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBSTATUS_PLAYING = 0x1;

struct IDirectSoundBuffer {
  virtual HRESULT GetStatus(LPDWORD status) = 0;
  // Two regions, because a DirectSound buffer is circular: 200 bytes from offset 900 of a
  // 1000-byte buffer come as 100 at the end and 100 at the start.
  virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* region1, LPDWORD region1_bytes,
                       LPVOID* region2, LPDWORD region2_bytes, DWORD flags) = 0;
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  virtual HRESULT SetCurrentPosition(DWORD position) = 0;
  virtual HRESULT Unlock(LPVOID region1, DWORD region1_bytes, LPVOID region2, DWORD region2_bytes) = 0;
  virtual ULONG Release() = 0;

 protected:
  // Protected, so delete through the interface does not compile and Release is the way to let go.
  ~IDirectSoundBuffer() = default;
};
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

struct IDirectSound {
  virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer,
                                    IUnknown* outer) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IDirectSound() = default;
};
using LPDIRECTSOUND = IDirectSound*;

extern "C" PLATFORM_API HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* result,
                                                         IUnknown* outer);
