// Help texts: what the host shows for a mouse area's help id. The host ships a
// table (panels/help_texts.txt) and a user may add a file of their own; a later
// file's entry for an id replaces an earlier one.
//
// File form, one entry a line:
//   # a comment; blank lines are ignored
//   0xA41B Hydraulic pressure
//   39116  Show or hide the yoke          (decimal ids work too)
// The id is 1 to 0xFFFFFFFF; the text is the rest of the line, trimmed, at most
// kMaxTextLength characters.
#pragma once
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace host {

class HelpTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;  // "FILE:LINE: what is wrong"
};

class HelpTexts {
 public:
  static constexpr size_t kMaxTextLength = 200;
  static constexpr size_t kMaxFileBytes = 1 << 20;
  static constexpr size_t kMaxEntries = 10000;

  // Reads entries from text; `file` names it in errors. Throws HelpTextError.
  // On an error nothing of this text is kept.
  void parse(std::string_view text, const std::string& file);
  // Reads a file; throws HelpTextError when it cannot be read, is not a regular
  // file (host/read_file.h), is larger than kMaxFileBytes or is malformed.
  // A UTF-8 byte order mark at the start of the text is skipped (by parse too).
  void load_file(const std::string& path);

  // The text for an id; empty when there is none (id 0 never has one).
  std::string find(uint32_t id) const;
  // The text for an id, or "help 0x1234" when the table has none; empty for 0.
  std::string describe(uint32_t id) const;

  void set(uint32_t id, std::string text) { texts_[id] = std::move(text); }
  const std::map<uint32_t, std::string>& all() const { return texts_; }

 private:
  std::map<uint32_t, std::string> texts_;
};

}  // namespace host
