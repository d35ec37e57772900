// The native side of the loader: ELF shared libraries through the dynamic
// loader, their bitmaps from the resource table each module exports.
#include "host/loader.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "frame/native_resources.h"
#include "host/elf_image.h"
#include "host/not_a_module.h"

namespace host::loader {

namespace {
constexpr uint32_t kMaxResources = 4096;
OpenHook open_hook = nullptr;

// The first bytes of a file (fewer when it is shorter).
size_t read_head(const std::string& path, unsigned char (&head)[20]) {
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(head), sizeof head);
  return size_t(in.gcount());
}

}  // namespace

// The usual mistakes (a Windows module, an object file, a library for another
// processor, a copy cut short, a damaged table) get a message of their own.
std::string sniff(const std::string& path) {
  unsigned char head[20] = {}, self[20] = {};
  size_t got = read_head(path, head);
  read_head("/proc/self/exe", self);
  if (got >= 2 && head[0] == 'M' && head[1] == 'Z')
    return "a Windows module (.gau); this host loads native modules (.so) built from the same source";
  if (got < sizeof head || std::memcmp(head, "\x7f" "ELF", 4) != 0)
    return not_a_module(path, "not a shared library");
  uint16_t type = uint16_t(head[16] | head[17] << 8);
  if (type != 3) return "not a loadable module (an ELF file, but not a shared library)";
  // Class, byte order and machine must be the host's own.
  if (head[4] != self[4] || head[5] != self[5] || head[18] != self[18] || head[19] != self[19])
    return "not a loadable module (a shared library for another processor)";
  // Every table the dynamic loader reads lies in the file (host/elf_image.h).
  if (std::string why = elf::check_image(path); !why.empty()) return "not a loadable module (" + why + ")";
  return "";
}

void* open(const std::string& path, std::string& error) {
  // RTLD_LOCAL keeps each module's symbols to itself; a path without a slash
  // would make dlopen search the library path, so always name it explicitly.
  std::string open_path = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(open_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = std::string("not a loadable module (") + (why ? why : "unknown reason") + ")";
  }
  if (handle && open_hook) open_hook(handle);
  return handle;
}

void set_open_hook(OpenHook hook) { open_hook = hook; }

bool redirect_import(void*, const char*, const char*, void*, void**) { return false; }

std::string executable_path() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

void* symbol(void* handle, const char* name) { return dlsym(handle, name); }

void close(void* handle) { dlclose(handle); }

std::string resources(void* handle, std::map<uint32_t, Resource>& out) {
  auto* table = static_cast<const NativeResourceTable*>(dlsym(handle, GAUGE_NATIVE_RESOURCES_SYMBOL));
  if (!table) return "";
  if (table->magic != kNativeResourceMagic) return "resource table has a bad magic number";
  if (table->count > kMaxResources) return "resource table is too large";
  for (uint32_t i = 0; i < table->count; ++i) {
    const NativeResource& r = table->entries[i];
    if (!r.data && r.size) return "resource " + std::to_string(r.id) + " has no data";
    out[r.id] = {r.data, r.size};
  }
  return "";
}

}  // namespace host::loader

namespace host::loader {

std::vector<Region> regions(void* handle) {
  struct link_map* map = nullptr;
  if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
  struct Search {
    const link_map* map;
    std::vector<Region> found;
  } search{map, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto& s = *static_cast<Search*>(data);
        if (info->dlpi_addr != s.map->l_addr || !info->dlpi_name || !s.map->l_name ||
            std::strcmp(info->dlpi_name, s.map->l_name) != 0)
          return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& p = info->dlpi_phdr[i];
          if (p.p_type != PT_LOAD || !(p.p_flags & PF_R) || p.p_memsz == 0) continue;
          s.found.push_back({reinterpret_cast<const uint8_t*>(info->dlpi_addr + p.p_vaddr),
                             size_t(p.p_memsz), (p.p_flags & PF_W) != 0});
        }
        return 1;
      },
      &search);
  return search.found;
}

}  // namespace host::loader
