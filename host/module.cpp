// The native loader: opens a module, finds its exports and checks them in a
// fixed order, so a bad file is refused with one message naming the file and
// the failed check.
#include "host/module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "frame/native_resources.h"
#include "host/host.h"

namespace host {

namespace {
std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}
constexpr uint32_t kMaxResources = 4096;

// Tells what kind of file this is before the dynamic loader sees it, so the
// usual mistakes get a message of their own. Empty when it looks loadable.
size_t read_head(const std::string& path, unsigned char (&head)[20]) {
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(head), sizeof head);
  return size_t(in.gcount());
}

// A library cut short (a copy that did not finish) has the dynamic loader touch
// pages past the end of the file, which kills the process, so the program
// header table and every segment must lie within the file. Called once the
// file is known to be an ELF file of the host's own class and byte order.
bool segments_within_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const auto end = in.tellg();
  if (!in || end < 0) return false;
  const uint64_t size = uint64_t(end);
  ElfW(Ehdr) header{};
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
  if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0) return false;
  const uint64_t table_bytes = uint64_t(header.e_phnum) * sizeof(ElfW(Phdr));
  if (header.e_phoff > size || table_bytes > size - header.e_phoff) return false;
  in.seekg(std::streamoff(header.e_phoff));
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment{};
    if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) return false;
    if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset) return false;
  }
  return true;
}

std::string sniff(const std::string& path) {
  unsigned char head[20] = {}, self[20] = {};
  size_t got = read_head(path, head);
  read_head("/proc/self/exe", self);
  if (got >= 2 && head[0] == 'M' && head[1] == 'Z')
    return "a Windows module (.gau); this host loads native modules (.so) built from the same source";
  if (got < sizeof head || std::memcmp(head, "\x7f" "ELF", 4) != 0)
    return "not a loadable module (not a shared library)";
  uint16_t type = uint16_t(head[16] | head[17] << 8);
  if (type != 3) return "not a loadable module (an ELF file, but not a shared library)";
  // Class, byte order and machine must be the host's own.
  if (head[4] != self[4] || head[5] != self[5] || head[18] != self[18] || head[19] != self[19])
    return "not a loadable module (a shared library for another processor)";
  if (!segments_within_file(path))
    return "not a loadable module (cut short: its segments reach past the end of the file)";
  return "";
}
}  // namespace

Module::Module(const std::string& path) : path_(path) {
  auto refuse = [&](const std::string& why) { throw LoadError(path_ + ": " + why); };

  struct stat st{};
  if (stat(path.c_str(), &st) != 0) refuse("cannot open the file");
  if (!S_ISREG(st.st_mode)) refuse("not a regular file");
  if (std::string why = sniff(path); !why.empty()) refuse(why);

  // RTLD_LOCAL keeps each module's symbols to itself; a path without a slash
  // would make dlopen search the library path, so always name it explicitly.
  std::string open_path = path.find('/') == std::string::npos ? "./" + path : path;
  handle_ = dlopen(open_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    refuse(std::string("not a loadable module (") + (why ? why : "unknown reason") + ")");
  }
  try {
    linkage_ = static_cast<LinkageRecord*>(dlsym(handle_, "Linkage"));
    if (!linkage_) refuse("no export named Linkage");
    import_table_ = static_cast<ImportTableRecord*>(dlsym(handle_, "ImportTable"));
    if (!import_table_) refuse("no export named ImportTable");
    if (linkage_->module_id != kLinkageModuleId)
      refuse("Linkage module id is " + hex(linkage_->module_id) + ", expected 0x13");
    if (import_table_->panels.table_id != kPanelServicesTableId)
      refuse("ImportTable identifier is " + hex(import_table_->panels.table_id) + ", expected 0x0F");
    if (!linkage_->module_init) refuse("Linkage names no module_init routine");
    if (!linkage_->module_deinit) refuse("Linkage names no module_deinit routine");

    // The header list holds one header and its null terminator.
    if (!linkage_->gauges[0]) refuse("Linkage lists no gauge header");
    if (linkage_->gauges[1]) refuse("Linkage header list is not one header ended by null");
    gauge_ = linkage_->gauges[0];
    if (gauge_->version != kGaugeHeaderVersion)
      refuse("gauge header version is " + hex(gauge_->version) + ", expected 0x262");
    if (!gauge_->name) refuse("gauge header has no name");
    if (!gauge_->element_list || !*gauge_->element_list) refuse("gauge header has no element list");
    if ((*gauge_->element_list)->kind != kElementStatic) refuse("root element is not a static image");
    const std::pair<const char*, bool> routines[] = {
        {"query", gauge_->query_routine},       {"install", gauge_->install_routine},
        {"initialize", gauge_->initialize_routine}, {"update", gauge_->update_routine},
        {"generate", gauge_->generate_routine}, {"draw", gauge_->draw_routine},
        {"kill", gauge_->kill_routine}};
    for (auto [routine, present] : routines)
      if (!present) refuse(std::string("gauge header has no ") + routine + " routine");

    auto* table = static_cast<const NativeResourceTable*>(dlsym(handle_, GAUGE_NATIVE_RESOURCES_SYMBOL));
    if (table) {
      if (table->magic != kNativeResourceMagic) refuse("resource table has a bad magic number");
      if (table->count > kMaxResources) refuse("resource table is too large");
      for (uint32_t i = 0; i < table->count; ++i) {
        const NativeResource& r = table->entries[i];
        if (!r.data && r.size) refuse("resource " + std::to_string(r.id) + " has no data");
        // Every bitmap is decoded once here, so a bad one is the file's fault
        // at load rather than a missing picture later.
        raster::IndexedBitmap bitmap;
        std::string why;
        if (!raster::decode_dib({r.data, r.size}, bitmap, why))
          refuse("bitmap resource " + std::to_string(r.id) + " (" + hex(r.id) +
                 ") is not a valid bitmap: " + why);
        resources_[r.id] = {r.data, r.size};
      }
    }
  } catch (...) {
    dlclose(handle_);
    handle_ = nullptr;
    throw;
  }
}

Module::~Module() {
  deinit();
  if (handle_) dlclose(handle_);
}

std::string Module::gauge_name() const {
  // Bounded read of the module's name text.
  const char* name = gauge_->name;
  return std::string(name, strnlen(name, 256));
}

bool Module::bitmap(uint32_t id, raster::IndexedBitmap& out, std::string& error) const {
  auto it = resources_.find(id);
  if (it == resources_.end()) {
    error = path_ + ": no bitmap resource " + std::to_string(id) + " (" + hex(id) + ")";
    return false;
  }
  std::string why;
  if (!raster::decode_dib({it->second.first, it->second.second}, out, why)) {
    error = path_ + ": bitmap resource " + std::to_string(id) + ": " + why;
    return false;
  }
  return true;
}

std::vector<uint32_t> Module::bitmap_ids() const {
  std::vector<uint32_t> ids;
  for (auto& [id, _] : resources_) ids.push_back(id);
  return ids;
}

void Module::init() {
  if (initialized_) return;
  initialized_ = true;
  linkage_->module_init();
}

void Module::deinit() {
  if (!initialized_) return;
  initialized_ = false;
  linkage_->module_deinit();
}

}  // namespace host
