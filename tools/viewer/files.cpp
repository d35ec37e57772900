// File stamps and private copies.
#include "tools/viewer/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tools/isolation.h"

namespace fs = std::filesystem;

namespace viewer {

FileStamp stamp_of(const std::string& path) {
  struct stat st {};
  // A file that cannot be read by stat gets the default stamp, so two looks at a missing file
  // compare equal.
  if (::stat(path.c_str(), &st) != 0) return {};
  return {.exists = true, .size = int64_t(st.st_size),
          .mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool WatchedFile::changed() {
  FileStamp now = stamp_of(path);
  bool still = now == seen;
  // Stored on each look, so a new stamp answers false at first and true at the next look if
  // unchanged. It stays true on further looks until taken() is called.
  seen = now;
  return still && now.exists && now != loaded;
}

PrivateCopies::PrivateCopies() {
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "gaugehost-viewer-XXXXXX").string();
  // mkdtemp fills in the X's in place, hence the writable string; on failure folder_ stays empty
  // and copy() reports it.
  if (char* made = ::mkdtemp(pattern.data())) folder_ = made;
}

PrivateCopies::~PrivateCopies() {
  if (folder_.empty()) return;
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

std::string PrivateCopies::copy(const std::string& path, std::string& error, const std::string& named_after) {
  if (folder_.empty()) {
    error = "no private folder for module copies";
    return {};
  }
  fs::path from(path), name(named_after.empty() ? path : named_after);
  // The counter keeps names distinct: the first copy of fuel.dll is fuel.1.dll, the next
  // fuel.2.dll.
  fs::path to = fs::path(folder_) / (name.stem().string() + "." + std::to_string(++count_) + name.extension().string());
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    error = path + ": cannot copy the module file: " + ec.message();
    return {};
  }
  // A failure in the copy's code names the file it was made from.
  isolation::name_module_file(to.string(), named_after.empty() ? path : named_after);
  return to.string();
}

}  // namespace viewer
