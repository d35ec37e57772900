// The platform's side of the loader, one file per target: loader_native.cpp
// (ELF shared libraries, dlopen) and loader_win32.cpp (DLLs, LoadLibrary).
// Module (host/module.cpp) makes the checks that are the same on both.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace host::loader {

struct Resource {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// Why a file cannot be a module of this target, told before the platform's
// loader touches it; empty when it looks loadable.
std::string sniff(const std::string& path);
// The loaded library, or null with `error` saying why.
void* open(const std::string& path, std::string& error);
void* symbol(void* handle, const char* name);
void close(void* handle);
// The module's bitmaps by resource number; a message when they are malformed.
std::string resources(void* handle, std::map<uint32_t, Resource>& out);

// A span of the module's image as mapped: a loaded segment (an ELF program
// header) or a section (a PE section header).
struct Region {
  const uint8_t* begin = nullptr;
  size_t size = 0;
  bool writable = false;
};
// Every mapped span of the loaded module, so that its records can be read as
// data with every pointer checked (gaugehost lint); empty when they cannot be
// told.
std::vector<Region> regions(void* handle);

// Called with every library open() loads, before the host runs any of its
// routines (the win32 sound set-up watches a module's DirectSound calls
// through it). One hook at a time; null removes it.
using OpenHook = void (*)(void* handle);
void set_open_hook(OpenHook hook);

// Points the loaded module's import of DLL!FUNCTION (by name) at
// `replacement`; the address it held goes to `original` (left as it is when
// the import already points at `replacement`). False when the module does not
// import it, and always on the native target, whose modules import nothing
// from DLLs.
bool redirect_import(void* handle, const char* dll, const char* function, void* replacement, void** original);

// The extensions a module named without one is looked for under, in a folder
// holding both builds: this target's own first (gaugehost.exe takes
// hydpress.gau beside hydpress.so, which it cannot load; gaugehost the .so).
#ifdef _WIN32
inline constexpr const char* kModuleExtensions[] = {".gau", ".so"};
#else
inline constexpr const char* kModuleExtensions[] = {".so", ".gau"};
#endif

// The running program's file, for the folders beside it; empty when unknown.
std::string executable_path();

}  // namespace host::loader
