/*
 * Converts file names between UTF-8 strings and std::filesystem::path, and builds the host's path
 * questions on that pair. On Windows the pair goes through UTF-16 with the system's conversion
 * calls; elsewhere it passes the bytes along. Comparing two files, taking an extension and joining
 * a name to a folder share one body on both, with a Windows case inside is_relative that absolute
 * and in_folder inherit.
 */
#include "host/file_path.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace host {

std::string lower_case_extension(std::string_view file) {
  std::string ext = from_path(to_path(file).extension());
  // Bytes of a multi-byte UTF-8 character are outside A to Z, so they stay whole, and the result
  // does not depend on the locale.
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext;
}

#ifdef _WIN32

std::wstring to_wide(std::string_view utf8) {
  // The conversion call reports a length of zero as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  // Text that is not UTF-8 is in the ANSI code page, as a file saved by an
  // older Windows program holds it (a panel.cfg saved as "ANSI").
  UINT code_page = CP_UTF8;
  // Makes the call return 0 on malformed UTF-8 instead of substituting characters; that 0 is what
  // starts the ANSI attempt.
  DWORD flags = MB_ERR_INVALID_CHARS;
  // A first call without a buffer just measures. The length is passed explicitly, so no terminator
  // is counted.
  int n = MultiByteToWideChar(code_page, flags, utf8.data(), int(utf8.size()), nullptr, 0);
  if (n == 0) {
    code_page = CP_ACP;
    flags = 0;
    n = MultiByteToWideChar(code_page, flags, utf8.data(), int(utf8.size()), nullptr, 0);
  }
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(code_page, flags, utf8.data(), int(utf8.size()), wide.data(), n);
  return wide;
}

std::string from_wide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::filesystem::path to_path(std::string_view utf8) { return std::filesystem::path(to_wide(utf8)); }

std::string from_path(const std::filesystem::path& path) { return from_wide(path.native()); }

std::string file_name_from_environment(const char* variable) {
  const wchar_t* value = _wgetenv(to_wide(variable).c_str());
  return value ? from_wide(value) : std::string();
}

#else

std::filesystem::path to_path(std::string_view utf8) { return std::filesystem::path(utf8); }

std::string from_path(const std::filesystem::path& path) { return path.string(); }

std::string file_name_from_environment(const char* variable) {
  const char* value = std::getenv(variable);
  return value ? std::string(value) : std::string();
}

#endif

bool same_file(std::string_view a, std::string_view b) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path pa = to_path(a), pb = to_path(b);
  // The error_code forms keep a failing lookup from throwing.
  if (fs::exists(pa, ec) && fs::exists(pb, ec)) {
    const bool same = fs::equivalent(pa, pb, ec);
    // If identity cannot be established, control falls through to comparing names.
    if (!ec) return same;
  }
  // Made absolute first, so that a relative and a full spelling of a file not yet there can
  // compare equal.
  const fs::path ca = fs::weakly_canonical(fs::absolute(pa, ec), ec);
  if (ec) return false;
  const fs::path cb = fs::weakly_canonical(fs::absolute(pb, ec), ec);
  return !ec && ca == cb;
}

bool is_relative(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::wstring& name = path.native();
  auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (name.size() >= 2 && separator(name[0]) && separator(name[1])) return false;
#endif
  return path.is_relative();
}

std::filesystem::path absolute(const std::filesystem::path& path) {
  // Uses this namespace's is_relative, so a network share name comes back untouched.
  if (!is_relative(path)) return path;
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full;
}

std::filesystem::path in_folder(const std::filesystem::path& folder, const std::filesystem::path& relative) {
  if (folder.empty() || !is_relative(relative)) return relative;
  std::filesystem::path joined = folder / relative;
  return joined.make_preferred();  // a no-op where '/' is the only separator
}

}  // namespace host
