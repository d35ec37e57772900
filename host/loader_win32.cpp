// The win32 side of the loader: the modules are DLLs loaded by the system's
// loader, their bitmaps RT_BITMAP resources (a DIB without its file header).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "host/file_path.h"
#include "host/loader.h"
#include "host/not_a_module.h"

namespace host::loader {

namespace {
constexpr uint32_t kMaxResources = 4096;
// One hook for the whole process, called by open() after a successful load.
OpenHook open_hook = nullptr;

// Carries the results through the LONG_PTR that EnumResourceNamesA hands to its callback. An empty
// problem means success.
struct Found {
  HMODULE module;
  std::map<uint32_t, Resource>* out;
  std::string problem;
};

// Called once per bitmap resource; returning FALSE ends the enumeration, which is how the first
// problem stops it.
BOOL CALLBACK collect_bitmap(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR context) {
  auto& found = *reinterpret_cast<Found*>(context);
  if (!IS_INTRESOURCE(name)) return TRUE;  // named resources are not the gauges'
  // Tested before the insertion, so 4096 bitmaps are accepted and the next one is refused.
  if (found.out->size() >= kMaxResources) {
    found.problem = "resource table is too large";
    return FALSE;
  }
  // For a numbered resource the name pointer is no string: its value is the number.
  uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(name));
  // Finding, loading and locking can each fail, and a null passes down the chain to the one test
  // below. The locked data is part of the module's image and is not copied, so the entries in out
  // are valid while the module stays loaded.
  HRSRC resource = FindResourceA(module, name, type);
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) {
    found.problem = "resource " + std::to_string(id) + " has no data";
    return FALSE;
  }
  (*found.out)[id] = {static_cast<const uint8_t*>(data), uint32_t(SizeofResource(module, resource))};
  return TRUE;
}
}  // namespace

std::string sniff(const std::string& path) {
  unsigned char head[64] = {};
  std::ifstream in(to_path(path), std::ios::binary);
  in.read(reinterpret_cast<char*>(head), sizeof head);
  size_t got = size_t(in.gcount());
  // Comes before the length test, so that even a short ELF file gets the message about the wrong
  // build.
  if (got >= 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
    return "a native module (.so); this host loads Windows modules (.gau) built from the same source";
  if (got < sizeof head || head[0] != 'M' || head[1] != 'Z') return not_a_module(path, "not a DLL");
  // The last four bytes of the 64-byte DOS header give the PE header's offset, low byte first: 80
  // 00 00 00 means offset 128.
  uint32_t pe = uint32_t(head[60] | head[61] << 8 | head[62] << 16 | uint32_t(head[63]) << 24);
  // Room for the four signature bytes "PE", 0, 0 and the two-byte machine field after them.
  unsigned char nt[6] = {};
  in.seekg(std::streamoff(pe));
  in.read(reinterpret_cast<char*>(nt), sizeof nt);
  // An offset beyond the end of the file makes the read come up short, so it ends here too.
  if (in.gcount() != sizeof nt || nt[0] != 'P' || nt[1] != 'E' || nt[2] || nt[3])
    return "not a loadable module (no PE header)";
  if ((nt[4] | nt[5] << 8) != IMAGE_FILE_MACHINE_I386)
    return "not a loadable module (a DLL for another processor)";
  return "";
}

void* open(const std::string& path, std::string& error) {
  // Keeps the system from showing a message box for a failed load, which would hold up an
  // unattended run. The previous mode is put back below.
  UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE handle = LoadLibraryW(to_wide(path).c_str());
  // Fetched before SetErrorMode and the string building, since later calls may replace the
  // thread's last error.
  DWORD code = GetLastError();
  SetErrorMode(previous);
  if (!handle) error = "not a loadable module (LoadLibrary failed with error " + std::to_string(code) + ")";
  // The library's own DllMain has already run by now; the hook comes before the caller receives
  // the handle.
  if (handle && open_hook) open_hook(reinterpret_cast<void*>(handle));
  return reinterpret_cast<void*>(handle);
}

void set_open_hook(OpenHook hook) { open_hook = hook; }

// Walks the import descriptors to the named DLL, then its functions by name, and overwrites the
// address slot through which the module calls. DLL names are compared without regard to case,
// function names exactly.
bool redirect_import(void* handle, const char* dll, const char* function, void* replacement, void** original) {
  if (!handle) return false;
  auto* base = static_cast<BYTE*>(handle);  // an HMODULE is the image's address
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!imports.VirtualAddress) return false;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
    if (lstrcmpiA(reinterpret_cast<char*>(base + d->Name), dll) != 0) continue;
    // Two parallel tables: the first keeps the imported names, while the loader has filled the one
    // at FirstThunk with addresses. They are stepped together, so the slot belongs to the name
    // just compared.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk
                                                                                     : d->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      // An import by ordinal has no name to compare.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<char*>(by_name->Name), function) != 0) continue;
      const auto target = reinterpret_cast<decltype(slots->u1.Function)>(replacement);
      // Returns before original is written. Storing the slot's value now would hand the
      // replacement its own address, and calling through it would then recurse.
      if (slots->u1.Function == target) return true;
      DWORD protection = 0;
      // The slot may lie in read-only memory, so it is made writable for the one store.
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection)) return false;
      *original = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = target;
      // VirtualProtect fails without somewhere to put the old protection, so the variable serves
      // as input and output at once.
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return true;
    }
  }
  return false;
}

std::string executable_path() {
  // Long enough for any path the system can run a program from.
  std::wstring path(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
  // A result equal to the buffer's size means the path was cut off; it counts as unknown, like 0
  // for a failure.
  return n == 0 || n >= path.size() ? std::string() : from_wide(std::wstring_view(path).substr(0, n));
}

void* symbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

// Once the library is unmapped, the pointers handed out by resources(), regions() and symbol() for
// it are dangling.
void close(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

// A module without bitmaps leaves out as it was and returns an empty message. After a problem, out
// may hold the bitmaps collected before it.
std::string resources(void* handle, std::map<uint32_t, Resource>& out) {
  Found found{static_cast<HMODULE>(handle), &out, ""};
  EnumResourceNamesA(found.module, RT_BITMAP, collect_bitmap, reinterpret_cast<LONG_PTR>(&found));
  return found.problem;
}

}  // namespace host::loader

namespace host::loader {

std::vector<Region> regions(void* handle) {
  if (!handle) return {};
  const auto* base = static_cast<const uint8_t*>(handle);  // an HMODULE is the image's address
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // Both signatures are tested before the fields behind them are used; a mismatch gives the empty
  // result that stands for "cannot be told".
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return {};
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return {};
  std::vector<Region> found;
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (unsigned i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    if (!(section->Characteristics & IMAGE_SCN_MEM_READ) || section->Misc.VirtualSize == 0) continue;
    // Uses the size in memory and not the size in the file, so zero-filled data at a section's end
    // counts as part of the module. The writable flag decides which regions lint searches for
    // mouse lists.
    found.push_back({base + section->VirtualAddress, size_t(section->Misc.VirtualSize),
                     (section->Characteristics & IMAGE_SCN_MEM_WRITE) != 0});
  }
  return found;
}

}  // namespace host::loader
