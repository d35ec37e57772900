/*
 * Turns lines of help text into a table from id to text and answers lookups from it. Loading a
 * file reads it whole and hands the text to the parser, which checks it line by line and merges
 * the result into the table only once every line has passed. Later loads therefore add to or
 * replace earlier entries, and a failed load leaves the table as it was.
 */
#include "host/help_texts.h"

#include <charconv>
#include <cstdio>

#include "host/read_file.h"
#include "host/scenario/numbers.h"

namespace host {

namespace {

// The result is a view into the caller's buffer, so it is valid only as long as that buffer.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The longest result, 0xFFFFFFFF, takes 11 bytes with its terminator, so 16 are enough.
std::string hex(uint32_t id) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", id);
  return buffer;
}

}  // namespace

void HelpTexts::parse(std::string_view text, const std::string& file) {
  if (text.size() > kMaxFileBytes)
    throw HelpTextError(file + ": larger than " + std::to_string(kMaxFileBytes) + " bytes");
  if (const std::string wide = wide_encoding(text); !wide.empty())
    throw HelpTextError(file + ":1: the file is " + wide + " text; save it as UTF-8");
  text = without_end_of_file_mark(without_byte_order_mark(text));
  // Entries gather here first, so a throw on a later line leaves texts_ untouched. An id repeated
  // within one text keeps its last entry.
  std::map<uint32_t, std::string> read;
  size_t line_number = 0;
  while (!text.empty()) {
    std::string_view line = take_line(text);  // LF, CR LF or a lone CR
    ++line_number;
    auto fail = [&](const std::string& what) {
      throw HelpTextError(file + ":" + std::to_string(line_number) + ": " + what);
    };
    // Runs before comments are skipped, so they are checked too. The unsigned cast lets UTF-8
    // bytes from 0x80 up pass where char is signed.
    for (char c : line)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r') || c == 0x7F)
        fail("unexpected control character");
    line = trim(line);
    if (line.empty() || line.front() == '#') continue;

    size_t space = line.find_first_of(" \t");
    std::string id_text(line.substr(0, space));
    std::string_view rest = space == std::string_view::npos ? std::string_view{} : trim(line.substr(space));
    if (id_text.empty() || id_text[0] == '-' || id_text[0] == '+')
      fail("expected a help id (decimal or 0x hex) then its text");
    // Decimal or 0x hex, as numbers are written everywhere else: a leading
    // zero is refused rather than read as octal (0100 is not 64).
    if (scenario::has_leading_zero(id_text))
      fail("help id '" + id_text + "' has a leading zero (write decimal numbers without one, hex with 0x)");
    // std::from_chars takes no 0x prefix, so it is cut off first: 0xA41B is parsed as A41B in base
    // 16.
    const bool hex_id = id_text.size() > 2 && id_text[0] == '0' && (id_text[1] == 'x' || id_text[1] == 'X');
    const std::string_view digits = std::string_view(id_text).substr(hex_id ? 2 : 0);
    unsigned long long id = 0;
    const auto [stop, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id, hex_id ? 16 : 10);
    // An overflowing number still consumes all its digits, so it passes here and is reported as
    // out of range below.
    if (ec == std::errc::invalid_argument || stop != digits.data() + digits.size())
      fail("'" + id_text + "' is not a help id (decimal or 0x hex)");
    if (ec == std::errc::result_out_of_range || id == 0 || id > 0xFFFFFFFFull)
      fail("help id " + id_text + " is out of range (1 to 0xFFFFFFFF)");
    if (rest.empty()) fail("help id " + id_text + " has no text");
    if (rest.size() > kMaxTextLength)
      fail("text longer than " + std::to_string(kMaxTextLength) + " characters");
    if (read.size() >= kMaxEntries) fail("more than " + std::to_string(kMaxEntries) + " entries");
    read[static_cast<uint32_t>(id)] = std::string(rest);
  }
  for (auto& [id, t] : read) texts_[id] = std::move(t);
}

void HelpTexts::load_file(const std::string& path) {
  std::string text;
  std::string why = read_whole_file(path, kMaxFileBytes, {"a help text file", "cannot be read"}, text);
  if (!why.empty()) throw HelpTextError(path + ": " + why);
  parse(text, path);
}

std::string HelpTexts::find(uint32_t id) const {
  auto it = texts_.find(id);
  return it == texts_.end() ? std::string{} : it->second;
}

std::string HelpTexts::describe(uint32_t id) const {
  if (id == 0) return {};
  std::string text = find(id);
  // An id without text gets a label, such as "help 0xA41B"; an empty text put in by set() counts
  // as none.
  return text.empty() ? "help " + hex(id) : text;
}

}  // namespace host
