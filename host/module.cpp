// The loader: opens a module through the platform's loader (host/loader.h),
// finds its exports and checks them in a fixed order, so a bad file is refused
// with one message naming the file and the failed check.
#include "host/module.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "host/file_path.h"
#include "host/host.h"
#include "host/loader.h"
#include "host/read_file.h"
#include "host/watch.h"

namespace host {

namespace {
std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}
}  // namespace

Module::Module(const std::string& path) : path_(path) {
  auto refuse = [&](const std::string& why) { throw LoadError(path_ + ": " + why); };

  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(to_path(path), ec);
  if (ec || !std::filesystem::exists(status)) refuse("cannot open the file (" + why_unopened(path) + ")");
  if (!std::filesystem::is_regular_file(status)) refuse("not a regular file");
  if (std::string why = loader::sniff(path); !why.empty()) refuse(why);

  std::string why;
  {
    // Opening the library runs its constructors and entry routine: module code.
    ModuleCall mark(path, "loading");
    handle_ = loader::open(path, why);
  }
  if (!handle_) refuse(why);
  try {
    linkage_ = static_cast<LinkageRecord*>(loader::symbol(handle_, "Linkage"));
    if (!linkage_) refuse("no export named Linkage");
    import_table_ = static_cast<ImportTableRecord*>(loader::symbol(handle_, "ImportTable"));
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

    if (std::string problem = loader::resources(handle_, resources_); !problem.empty()) refuse(problem);
    // Every bitmap is decoded once here, so a bad one is the file's fault at
    // load rather than a missing picture later.
    for (const auto& [id, resource] : resources_) {
      raster::IndexedBitmap bitmap;
      std::string why;
      if (!raster::decode_dib({resource.data, resource.size}, bitmap, why))
        refuse("bitmap resource " + std::to_string(id) + " (" + hex(id) + ") is not a valid bitmap: " + why);
    }
  } catch (...) {
    loader::close(handle_);
    handle_ = nullptr;
    throw;
  }
}

Module::~Module() {
  deinit();
  if (!handle_) return;
  // Closing it runs its destructors: module code too.
  ModuleCall mark(path_, "unloading");
  loader::close(handle_);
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
  if (!raster::decode_dib({it->second.data, it->second.size}, out, why)) {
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
  ModuleCall mark(path_, "module_init");
  linkage_->module_init();
}

void Module::deinit() {
  if (!initialized_) return;
  initialized_ = false;
  ModuleCall mark(path_, "module_deinit");
  linkage_->module_deinit();
}

}  // namespace host
