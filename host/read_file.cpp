#include "host/read_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "host/file_path.h"

namespace host {

namespace fs = std::filesystem;

std::string why_unopened(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(to_path(path), ec);
  if (!ec && fs::exists(status)) return "";
  if (!ec || ec == std::errc::no_such_file_or_directory) return "no such file";
  return ec.message();
}

std::string read_whole_file(const std::string& path, size_t max_bytes, const FileKind& kind, std::string& text) {
  text.clear();
  std::error_code ec;
  const fs::file_status status = fs::status(to_path(path), ec);
  if (ec || !fs::exists(status)) return std::string(kind.unreadable) + " (" + why_unopened(path) + ")";
  if (fs::is_directory(status)) return std::string("is a folder, not ") + kind.what;
  if (!fs::is_regular_file(status)) return std::string("is not a regular file (a FIFO, device or socket), not ") + kind.what;
  std::ifstream in(to_path(path), std::ios::binary);
  if (!in) return kind.unreadable;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, size_t(in.gcount()));
    if (text.size() > max_bytes) {
      text.clear();
      return "larger than " + std::to_string(max_bytes) + " bytes";
    }
  }
  if (in.bad()) {
    text.clear();
    return kind.unreadable;
  }
  return "";
}

std::string_view without_byte_order_mark(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

bool is_utf16(std::string_view text) { return text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"); }

std::string_view take_line(std::string_view& text) {
  const size_t end = text.find_first_of("\r\n");
  const std::string_view line = text.substr(0, end);
  if (end == std::string_view::npos)
    text = {};
  else
    text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
  return line;
}

}  // namespace host
