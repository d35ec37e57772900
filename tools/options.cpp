#include "tools/options.h"

#include <cstdint>
#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "host/file_path.h"

#include "host/loader.h"
#include "tools/command.h"

namespace fs = std::filesystem;

namespace {

bool is_path(const std::string& name) {
  return name.find_first_of("/\\") != std::string::npos || name.ends_with(".so") || name.ends_with(".gau");
}

fs::path modules_folder() {
  const fs::path exe = host::to_path(host::loader::executable_path());
  return exe.empty() ? fs::path() : exe.parent_path() / "modules";
}

}  // namespace

std::string resolve_module(const std::string& name) {
  // A path names its file. A bare name is a module of the modules folder
  // beside gaugehost first, so that a file or folder of that name where the
  // command runs (a scenario's folder of reference pictures, say) does not
  // hide it; only when the folder has none is the name taken as a path. A name
  // the system cannot look up (too long, a loop of symbolic links) goes to the
  // loader as it is, which refuses it with the system's reason.
  if (is_path(name)) return name;
  const fs::path folder = modules_folder();
  for (const char* ext : host::loader::kModuleExtensions) {
    fs::path candidate = folder / host::to_path(name + ext);
    std::error_code missing;
    if (!folder.empty() && fs::is_regular_file(candidate, missing)) return host::from_path(candidate);
  }
  return name;
}

std::string module_refusal(const std::string& name, const std::string& refusal) {
  std::error_code ec;
  if (is_path(name) || fs::exists(fs::symlink_status(host::to_path(name), ec)) || modules_folder().empty())
    return refusal;
  std::string tried;
  for (const char* ext : host::loader::kModuleExtensions) tried += (tried.empty() ? "" : " or ") + name + ext;
  return refusal + "; no " + tried + " in the modules folder " + host::from_path(modules_folder()) + " either";
}

std::string shipped_panels_dir() {
  std::error_code ec;
#ifdef GAUGESET_PANELS_DIR
  if (fs::is_directory(host::to_path(GAUGESET_PANELS_DIR), ec)) return GAUGESET_PANELS_DIR;
#endif
  const fs::path exe = host::to_path(host::loader::executable_path());
  return exe.empty() ? std::string("panels") : host::from_path(exe.parent_path() / "panels");
}

void prepare_output_folder(const std::string& path, const std::string& option) {
  std::error_code ec;
  const fs::path folder = host::to_path(path);
  const fs::file_status status = fs::status(folder, ec);
  if (fs::exists(status) && !fs::is_directory(status))
    fail_input(option + " " + path + ": is a file, not a folder");
  if (fs::is_directory(status)) return;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) {
    std::string why = ec ? ec.message() : "";
    // std::filesystem on Windows says a folder on a drive that is not there
    // has a name too long: the drive is named instead.
    const fs::path root = host::absolute(folder).root_path();
    std::error_code root_ec;
    if (!root.empty() && !fs::exists(root, root_ec)) why = host::from_path(root) + " is not there";
    fail_input(option + " " + path + ": cannot make the folder" + (why.empty() ? std::string() : " (" + why + ")"));
  }
}

void check_gauges_folder(const std::string& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  const fs::file_status status = fs::status(host::to_path(dir), ec);
  if (fs::is_directory(status)) return;
  fail_input("--gauges " + dir + ": " + (fs::exists(status) ? "is a file, not a folder" : "no such folder"));
}

void refuse_writing_over(const std::vector<CommandFile>& writes, const std::vector<CommandFile>& reads) {
  for (const CommandFile& written : writes)
    for (const CommandFile& read : reads)
      if (host::same_file(written.path, read.path))
        fail_input(written.role + " " + written.path + " is " + read.role +
                   (read.path == written.path ? "" : " (" + read.path + ")") + " too: the command would write over it");
}

bool is_standard_output(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  struct stat named {}, standard_output {};
  // A device (/dev/null, a terminal) holds nothing to spoil.
  return ::stat(host::to_path(path).c_str(), &named) == 0 && !S_ISCHR(named.st_mode) &&
         ::fstat(STDOUT_FILENO, &standard_output) == 0 && named.st_dev == standard_output.st_dev &&
         named.st_ino == standard_output.st_ino;
#endif
}

std::vector<scenario::Setting> parse_set_options(const std::vector<std::string>& sets) {
  std::vector<scenario::Setting> out;
  for (const std::string& s : sets) {
    std::string error;
    auto setting = scenario::read_setting(s, error);
    if (!setting) fail_input("--set " + s + ": " + error);
    out.push_back(*setting);
  }
  return out;
}

std::vector<uint32_t> parse_failure_options(const std::vector<std::string>& keys) {
  std::vector<uint32_t> out;
  for (const std::string& k : keys) {
    std::string error;
    auto key = scenario::read_whole(k, "--fail", 0, UINT32_MAX, error);
    if (!key) fail_input(error);
    out.push_back(static_cast<uint32_t>(*key));
  }
  return out;
}

int parse_frames_option(const std::string& text) {
  std::string error;
  auto frames = scenario::read_whole(text, "--frames", 1, 100000, error);
  if (!frames) fail_input(error);
  return int(*frames);
}

scenario::Size parse_size_option(const std::string& text) {
  std::string error;
  auto size = scenario::read_size(text, 1, scenario::kMaxShownSide, true, error);
  if (!size) fail_input("--size " + text + ": " + error);
  return *size;
}

uint32_t parse_background_option(const std::string& text) {
  auto rgb = scenario::read_rgb(text);
  if (!rgb) fail_input("--background " + text + ": expected RRGGBB, six hex digits (e.g. 303840)");
  return *rgb;
}
