// A loaded module, validated once at the door: exports found, identifiers
// checked, gauge header read. The rest of the host trusts what it hands out.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frame/records.h"
#include "host/loader.h"
#include "host/raster/raster.h"

namespace host {

class ModuleImage;

// Why the gauge header at `header` cannot be the module's, checked field by
// field in the order the loader reads them, every pointer it holds within
// `image` (taken as it is where the image's spans cannot be told); "" when it
// can: "gauge header name (at 0x5A5A5A5A) lies outside the module".
std::string gauge_header_fault(const ModuleImage& image, const GaugeHeader* header);

class Module {
 public:
  // Opens and checks the module; throws LoadError naming the file and the check.
  explicit Module(const std::string& path);
  ~Module();  // module_deinit (if init ran) and unload
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const std::string& path() const { return path_; }
  LinkageRecord* linkage() const { return linkage_; }
  ImportTableRecord* import_table() const { return import_table_; }
  GaugeHeader* gauge() const { return gauge_; }   // the module's one gauge
  void* handle() const { return handle_; }        // the platform loader's handle
  std::string gauge_name() const;

  // Decodes bitmap `id` from the module's own resources; false if it has none.
  bool bitmap(uint32_t id, raster::IndexedBitmap& out, std::string& error) const;
  std::vector<uint32_t> bitmap_ids() const;

  void init();    // module_init, once
  void deinit();  // module_deinit, once, only after init

 private:
  std::string path_;
  void* handle_ = nullptr;
  LinkageRecord* linkage_ = nullptr;
  ImportTableRecord* import_table_ = nullptr;
  GaugeHeader* gauge_ = nullptr;
  bool initialized_ = false;
  std::map<uint32_t, loader::Resource> resources_;
};

}  // namespace host
