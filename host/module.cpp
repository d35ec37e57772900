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
#include "host/module_image.h"
#include "host/read_file.h"
#include "host/watch.h"

namespace host {

namespace {
// Eight hex digits, the prefix and the NUL take at most 11 of the 16 bytes. hex(19) gives "0x13".
std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}
}  // namespace

std::string gauge_header_fault(const ModuleImage& image, const GaugeHeader* header) {
  // With no known spans readable() is false for every pointer, so known() is tested first;
  // otherwise each module would be refused there.
  auto outside = [&](const void* p, size_t size, size_t align) {
    return image.known() && !image.readable(p, size, align);
  };
  auto lies_outside = [&](const std::string& field, const void* p) {
    return field + " (at " + image.where(p) + ") lies outside the module";
  };
  // This has to come first, since every later check reads a field of the header.
  if (outside(header, sizeof(GaugeHeader), alignof(GaugeHeader)))
    return lies_outside("Linkage gauge header", header);
  if (header->version != kGaugeHeaderVersion)
    return "gauge header version is " + hex(header->version) + ", expected 0x262";
  if (!header->name) return "gauge header has no name";
  // holds_text() fails in two ways, and the message tells them apart: the first byte is already
  // outside, or the text starts inside but its span ends before a NUL.
  if (image.known() && !image.holds_text(header->name))
    return outside(header->name, 1, 1) ? lies_outside("gauge header name", header->name)
                                       : "gauge header name (at " + image.where(header->name) +
                                             ") has no NUL within the module";
  if (!header->element_list) return "gauge header has no element list";
  // element_list points at a cell that holds the root's address, so two hops are checked: the cell
  // before it is dereferenced, then the root before its kind is read.
  if (outside(header->element_list, sizeof(ElementHeader*), alignof(ElementHeader*)))
    return lies_outside("gauge header element list cell", header->element_list);
  const ElementHeader* root = *header->element_list;
  if (!root) return "gauge header has no element list";
  if (outside(root, sizeof(ElementHeader), alignof(ElementHeader)))
    return lies_outside("gauge header root element", root);
  if (root->kind != kElementStatic) return "root element is not a static image";
  const std::pair<const char*, const void*> routines[] = {
      {"query", reinterpret_cast<const void*>(header->query_routine)},
      {"install", reinterpret_cast<const void*>(header->install_routine)},
      {"initialize", reinterpret_cast<const void*>(header->initialize_routine)},
      {"update", reinterpret_cast<const void*>(header->update_routine)},
      {"generate", reinterpret_cast<const void*>(header->generate_routine)},
      {"draw", reinterpret_cast<const void*>(header->draw_routine)},
      {"kill", reinterpret_cast<const void*>(header->kill_routine)}};
  // Nulls are looked for in all seven routines before any address is range-checked. With a stray
  // query pointer and a null draw, the message is about draw.
  for (auto [routine, code] : routines)
    if (!code) return std::string("gauge header has no ") + routine + " routine";
  // Only the first byte of the code is tested, with no alignment asked, because a routine's length
  // is not known here.
  for (auto [routine, code] : routines)
    if (outside(code, 1, 1)) return lies_outside(std::string("gauge header ") + routine + " routine", code);
  return "";
}

Module::Module(const std::string& path) : path_(path) {
  auto refuse = [&](const std::string& why) { throw LoadError(path_ + ": " + why); };

  std::error_code ec;
  // The error_code overload doesn't throw, so a failed lookup also leaves as a LoadError that
  // names the path.
  const std::filesystem::file_status status = std::filesystem::status(to_path(path), ec);
  if (ec || !std::filesystem::exists(status)) refuse("cannot open the file (" + why_unopened(path) + ")");
  if (!std::filesystem::is_regular_file(status)) refuse("not a regular file");
  // Sniffing comes before the open because opening already runs module code; a file refused here
  // never gets that far.
  if (std::string why = loader::sniff(path); !why.empty()) refuse(why);

  std::string why;
  {
    // Opening the library runs its constructors and entry routine: module code.
    ModuleCall mark(path, "loading");
    handle_ = loader::open(path, why);
  }
  if (!handle_) refuse(why);
  // A constructor that throws gets no destructor call, so from here on the catch below has to
  // close the handle.
  try {
    // Every record the module's exports point at is read only once it is
    // known to lie within the module's image.
    const ModuleImage image(loader::regions(handle_));
    auto outside = [&](const void* p, size_t size, size_t align) {
      return image.known() && !image.readable(p, size, align);
    };
    // The cast takes the symbol's type on faith; the range check that follows at least ensures a
    // whole, aligned record can be read there.
    linkage_ = static_cast<LinkageRecord*>(loader::symbol(handle_, "Linkage"));
    if (!linkage_) refuse("no export named Linkage");
    if (outside(linkage_, sizeof(LinkageRecord), alignof(LinkageRecord)))
      refuse("the Linkage record (at " + image.where(linkage_) + ") lies outside the module");
    import_table_ = static_cast<ImportTableRecord*>(loader::symbol(handle_, "ImportTable"));
    if (!import_table_) refuse("no export named ImportTable");
    if (outside(import_table_, sizeof(ImportTableRecord), alignof(ImportTableRecord)))
      refuse("the ImportTable record (at " + image.where(import_table_) + ") lies outside the module");
    // Both identifiers are compared only after both records are known to be in range, so a missing
    // ImportTable is reported ahead of a wrong Linkage id.
    if (linkage_->module_id != kLinkageModuleId)
      refuse("Linkage module id is " + hex(linkage_->module_id) + ", expected 0x13");
    if (import_table_->panels.table_id != kPanelServicesTableId)
      refuse("ImportTable identifier is " + hex(import_table_->panels.table_id) + ", expected 0x0F");
    // init() and deinit() call through these pointers without a test of their own, so null has to
    // be ruled out here.
    if (!linkage_->module_init) refuse("Linkage names no module_init routine");
    if (!linkage_->module_deinit) refuse("Linkage names no module_deinit routine");

    // The header list holds one header and its null terminator.
    if (!linkage_->gauges[0]) refuse("Linkage lists no gauge header");
    // gauge() hands out a single header, so a second entry is refused rather than silently
    // ignored.
    if (linkage_->gauges[1]) refuse("Linkage header list is not one header ended by null");
    gauge_ = linkage_->gauges[0];
    // An empty string means no fault. From here gauge_name() can rely on a non-null header and
    // name.
    if (std::string fault = gauge_header_fault(image, gauge_); !fault.empty()) refuse(fault);

    if (std::string problem = loader::resources(handle_, resources_); !problem.empty()) refuse(problem);
    // Every bitmap is decoded once here, so a bad one is the file's fault at
    // load rather than a missing picture later.
    for (const auto& [id, resource] : resources_) {
      // The decoded pixels are dropped at the end of each pass; bitmap() decodes again on request.
      raster::IndexedBitmap bitmap;
      std::string why;
      if (!raster::decode_dib({resource.data, resource.size}, bitmap, why))
        refuse("bitmap resource " + std::to_string(id) + " (" + hex(id) + ") is not a valid bitmap: " + why);
    }
  } catch (...) {
    // This also runs for exceptions other than LoadError, and the rethrow passes the original one
    // on unchanged.
    loader::close(handle_);
    handle_ = nullptr;
    throw;
  }
}

Module::~Module() {
  // module_deinit is code inside the library, so it must run before the close. It does nothing if
  // init() never ran or deinit() was already called.
  deinit();
  if (!handle_) return;
  // Closing it runs its destructors: module code too.
  ModuleCall mark(path_, "unloading");
  loader::close(handle_);
}

std::string Module::gauge_name() const {
  // Bounded read of the module's name text.
  const char* name = gauge_->name;
  // At most 256 bytes are read, so a longer name is cut there. The bound matters where the image's
  // spans are unknown and no NUL was confirmed at load.
  return std::string(name, strnlen(name, 256));
}

bool Module::bitmap(uint32_t id, raster::IndexedBitmap& out, std::string& error) const {
  // An unknown id is an ordinary failure: it returns false with a message, and out is left
  // untouched.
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
  // The map is ordered by key, so the ids come out ascending and without duplicates.
  for (auto& [id, _] : resources_) ids.push_back(id);
  return ids;
}

void Module::init() {
  if (initialized_) return;
  // Set before the call, so an init() made while module_init is running returns at once, and
  // deinit() still runs if module_init throws.
  initialized_ = true;
  ModuleCall mark(path_, "module_init");
  linkage_->module_init();
}

void Module::deinit() {
  if (!initialized_) return;
  // Cleared before the call, so the destructor won't repeat a deinit() made earlier. A later
  // init() would run module_init again.
  initialized_ = false;
  ModuleCall mark(path_, "module_deinit");
  linkage_->module_deinit();
}

}  // namespace host
