// Files the viewer watches and the private copies it loads modules from.
//
// A module is loaded from a copy under a new name in a private folder: the
// platform loader hands back the library already loaded for a file it has
// seen, and a build that rewrites the file in place would change the code
// under a running gauge. A changed file is copied again and loaded beside the
// old copy, which goes once the new one is in.
#pragma once
#include <cstdint>
#include <string>

namespace viewer {

struct FileStamp {
  bool exists = false;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && size == o.size && mtime_ns == o.mtime_ns;
  }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};
FileStamp stamp_of(const std::string& path);

// A file being watched: a change counts once it has stayed the same for one
// look (a file still being written is not taken half way).
struct WatchedFile {
  std::string path;
  FileStamp loaded;   // what the running copy came from
  FileStamp seen;     // at the latest look
  // True when the file changed since `loaded` and held still since the last look.
  bool changed();
  void taken() { loaded = seen; }
};

class PrivateCopies {
 public:
  PrivateCopies();
  ~PrivateCopies();  // removes the folder and its copies
  PrivateCopies(const PrivateCopies&) = delete;
  PrivateCopies& operator=(const PrivateCopies&) = delete;
  // A fresh copy of `path` ("" with `error` when it cannot be made), named
  // after `named_after` when given (a copy of a copy keeps the original's name).
  std::string copy(const std::string& path, std::string& error, const std::string& named_after = {});
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  int count_ = 0;
};

}  // namespace viewer
