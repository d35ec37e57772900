/*
 * Loads a whole file into memory under a size cap, then gives its callers small steps for judging
 * and splitting the bytes. Failures come back as message text, with an empty string for success,
 * so nothing here throws on purpose or prints. The trimming and line functions copy nothing: their
 * views point into the caller's buffer, which must outlive them. The encoding checks look only at
 * bytes and change none, while ansi_to_utf8 builds a new string and has one body for Windows and
 * one for other systems.
 */
#include "host/read_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "host/file_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace host {

namespace fs = std::filesystem;

std::string why_unopened(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(to_path(path), ec);
  if (!ec && fs::exists(status)) return "";
  // A missing file may show as an error code or only as a not-found status; both give the same
  // words.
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
  // The last, short read sets the fail state but still delivers bytes, so gcount keeps the loop
  // going: 5000 bytes arrive as 4096, then 904, then 0 ends it.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, size_t(in.gcount()));
    // Tested after each chunk, so a file of exactly max_bytes passes and an endless one overshoots
    // by at most one buffer.
    if (text.size() > max_bytes) {
      text.clear();
      return "larger than " + std::to_string(max_bytes) + " bytes";
    }
  }
  // Reaching the end sets eof and fail but not bad, which means a real read error; the partial
  // text is dropped.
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

std::string_view without_end_of_file_mark(std::string_view text) {
  if (text.ends_with('\x1A')) text.remove_suffix(1);
  return text;
}

namespace {

// A UTF-16 byte order mark, or an ASCII first character in UTF-16.
bool is_utf16(std::string_view text) {
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return true;
  // Without the mark (some tools write none): a first character in ASCII, its
  // NUL half before it or after it.
  const auto ascii = [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n'; };
  return text.size() >= 2 && ((text[0] == '\0' && ascii(text[1])) || (ascii(text[0]) && text[1] == '\0'));
}

}  // namespace

const char* wide_encoding(std::string_view text) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the NULs in the length. As plain C strings the first mark would shrink to
  // FF FE and the second to nothing, which every text starts with.
  if (text.starts_with("\xFF\xFE\0\0"sv) || text.starts_with("\0\0\xFE\xFF"sv)) return "UTF-32";
  return is_utf16(text) ? "UTF-16" : "";
}

size_t first_byte_not_utf8(std::string_view text) {
  // Past the end this gives 0, which is no continuation byte, so a sequence cut short fails at its
  // lead byte.
  const auto byte = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  for (size_t i = 0; i < text.size();) {
    const unsigned c = byte(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0) return i;
    for (size_t k = 1; k < n; ++k)
      if ((byte(i + k) & 0xC0) != 0x80) return i;
    const unsigned second = byte(i + 1);
    // The second byte alone decides these: E0 9F would be overlong, ED A0 starts the surrogates at
    // U+D800, F0 8F is overlong and F4 90 is U+110000.
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
        (c == 0xF4 && second > 0x8F))
      return i;
    i += n;
  }
  return std::string_view::npos;
}

#ifdef _WIN32

std::string ansi_to_utf8(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(), n);
  return from_wide(wide);
}

std::string how_ansi_is_read() {
  return "read in the ANSI code page (" + std::to_string(GetACP()) + "), as the simulator reads it";
}

#else

std::string ansi_to_utf8(std::string_view text) {
  // 0x80 to 0x9F; the five bytes Windows-1252 leaves unassigned become the C1
  // controls of their number, as Windows reads them.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (const char ch : text) {
    const unsigned c = static_cast<unsigned char>(ch);
    // From 0xA0 up, Windows-1252 bytes equal their code points: E9 becomes C3 A9, while 80 maps to
    // U+20AC and becomes E2 82 AC.
    const unsigned u = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    } else {
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

std::string how_ansi_is_read() {
  return "read as Windows-1252 (\"ANSI\" on Western Windows systems, as the simulator reads it there)";
}

#endif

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
