// The panel.cfg reader: sections of KEY=VALUE lines, one panel per [WindowNN].
#include "host/panel/panel_cfg.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "common/without_regard_to_case.h"
#include "host/file_path.h"
#include "host/host.h"
#include "host/loader.h"
#include "host/module.h"
#include "host/read_file.h"
#include "host/scenario/numbers.h"
#include "host/scenario/scenario.h"
#include "host/raster/bmp.h"

namespace fs = std::filesystem;

namespace host::panel {

namespace {

// The ceiling for positions, sizes and size_mm in the file, and for the design width a module
// reports when gaugeNN= gives none.
constexpr int kMaxDesignUnits = 100000;
constexpr size_t kMaxValueLength = 200;

// Goes through unsigned char because tolower is undefined for negative values, which bytes above
// 0x7F are where char is signed.
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Returns a string of its own, so the result outlives the view it was cut from. Text of blanks
// alone gives an empty string.
std::string trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return std::string(s.substr(a, b - a + 1));
}

// "Window00" -> 0; -1 when the name is not "window" and one to three digits.
int window_number(const std::string& name) {
  // The digits decide, not their spelling: "Window1" and "window01" both give 1. At most three
  // digits keep stoi within range, and "Window Titles" gives -1 because its rest is not digits.
  std::string l = lower(name);
  if (l.rfind("window", 0) != 0) return -1;
  std::string digits = l.substr(6);
  if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::stoi(digits);
}

// "KEY" followed by one to three digits ("gauge07", "token150"); -1 otherwise.
long numbered(const std::string& key, const std::string& word, size_t max_digits) {
  // Pass `word` in lower case, since just the key is lowered. The caller's `max_digits` must stay
  // small enough for stol: with 3, "gauge07" gives 7, while "gauge" and "gauge1234" give -1.
  std::string l = lower(key);
  if (l.rfind(word, 0) != 0) return -1;
  std::string digits = l.substr(word.size());
  if (digits.empty() || digits.size() > max_digits || digits.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::stol(digits);
}

// Reads a decimal number and refuses whatever lies outside min..max, so callers test one optional.
// Nine digits at most (up to 999999999) fit a 32-bit long, so stol cannot throw. A leading '+', a
// fraction or an empty text gives nullopt.
std::optional<int> whole_number(const std::string& s, int min, int max) {
  std::string t = trim(s);
  bool negative = !t.empty() && t[0] == '-';
  std::string digits = negative ? t.substr(1) : t;
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  long v = std::stol(digits) * (negative ? -1 : 1);
  if (v < min || v > max) return std::nullopt;
  return int(v);
}

// Keeps empty parts: "10,,20" gives "10", "", "20", and an empty text gives one empty part.
// Callers rely on this when they read parts[0] without checking the size.
std::vector<std::string> split(const std::string& s, char by) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (true) {
    size_t next = s.find(by, at);
    parts.push_back(trim(std::string_view(s).substr(at, next == std::string::npos ? std::string::npos : next - at)));
    if (next == std::string::npos) return parts;
    at = next + 1;
  }
}

// Slashes and backslashes are not in the set and "." and ".." are refused, so the name find_module
// joins to the gauges folder stays a plain file name there.
bool plain_name(const std::string& s) {
  return !s.empty() && s.size() <= 64 &&
         s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.") ==
             std::string::npos &&
         s != "." && s != "..";
}


// A line's text before its comment, trimmed.
std::string content(std::string_view line) { return trim(line.substr(0, std::min(line.find("//"), line.find(';')))); }

// Takes the file one line at a time: a section header sets kind_, and the keys after it go to the
// handler of that kind. Feed line() in file order, then call finish() once. Errors throw
// PanelError with file and line; things that are merely unused become notes.
class Parser {
 public:
  // The file name is stored first because every error and note begins with it.
  explicit Parser(const std::string& file) { config_.file = file; }

  // `bytes`: the line as the file holds it, when the file is not UTF-8 and
  // `raw` is its reading in the ANSI code page; else empty.
  void line(std::string_view raw, int number, std::string_view bytes = {}) {
    // Set before the checks below, because fail() reads line_ for its message.
    line_ = number;
    bytes_ = bytes;
    // Measured on the whole line with its comment, so an overlong comment is refused too.
    if (raw.size() > kMaxLineLength) fail("line longer than " + std::to_string(kMaxLineLength) + " characters");
    if (const std::string problem = control_character_problem(raw); !problem.empty()) fail(problem);
    // The comment goes before the line is split, so a ';' or "//" inside a value ends it:
    // "file=a;b.bmp" reads as "a".
    std::string text = content(raw);
    if (text.empty()) return;
    // Tested before the search for '=', so a header that holds one, such as [a=b], is still a
    // header.
    if (text[0] == '[') return section(text);
    // The first '=' splits the line; later ones belong to the value.
    size_t eq = text.find('=');
    if (eq == std::string::npos) fail("expected [SECTION] or KEY=VALUE, not '" + text + "'");
    std::string key = trim(std::string_view(text).substr(0, eq));
    std::string value = trim(std::string_view(text).substr(eq + 1));
    if (key.empty()) fail("a value without a key");
    if (value.size() > kMaxValueLength)
      fail(key + ": value longer than " + std::to_string(kMaxValueLength) + " characters");
    // No case runs into the next: fail() does not return, and the handlers' results are returned.
    // The checks above have run by now, so a malformed line is an error in an ignored section as
    // well.
    switch (kind_) {
      case Kind::None: fail("'" + key + "=' stands before any [section]");
      case Kind::Titles: return title(key, value);
      case Kind::Window: return window_key(key, value);
      case Kind::Host: return host_key(key, value);
      case Kind::Ignored: return;
    }
  }

  // Takes the line as an argument because parse_panel_cfg calls it before it has fed a line, when
  // line_ is still 0.
  void note_not_utf8(int line, unsigned char byte) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    note(line, std::string("not UTF-8 text (byte ") + hex + " on this line); " + how_ansi_is_read());
  }

  // Holds the checks that need the whole file: titles may stand before or after their windows, and
  // file= and the gauges come in either order within a section.
  PanelConfig finish() {
    if (config_.windows.empty())
      throw PanelError(config_.file + ": no [WindowNN] section, so no window to show (a panel.cfg starts "
                                      "with [Window Titles] and a [Window00] section)");
    for (const auto& entry : titles_) {
      const int number = entry.first;
      const Title& title = entry.second;
      auto it = std::find_if(config_.windows.begin(), config_.windows.end(),
                             [&](const CfgWindow& w) { return w.number == number; });
      // A title for a window that does not exist is a note, not an error; the panel can be shown
      // without it.
      if (it == config_.windows.end()) {
        note(title.line, "Window" + two_digits(number) + " is named \"" + title.text +
                             "\" but there is no [Window" + two_digits(number) + "] section; ignored");
        continue;
      }
      it->title = title.text;
    }
    for (const CfgWindow& w : config_.windows) {
      if (w.file.empty())
        throw PanelError(where(w.line) + "[" + w.section +
                         "] has no file= (the background bitmap, whose size is the window's)");
      if (w.gauges.empty()) throw PanelError(where(w.line) + "[" + w.section + "] places no gauges (gaugeNN=)");
    }
    // A member is not moved by a plain return, hence std::move. It leaves config_ emptied, so the
    // parser is spent after this.
    return std::move(config_);
  }

 private:
  // None, before the first header, refuses keys; Ignored, under a section gaugehost does not use,
  // drops them.
  enum class Kind { None, Titles, Window, Host, Ignored };
  struct Title {
    int line;
    std::string text;
  };

  std::string where(int line) const { return config_.file + ":" + std::to_string(line) + ": "; }
  [[noreturn]] void fail(const std::string& what) const { throw PanelError(where(line_) + what); }
  void note(int line, const std::string& what) { config_.notes.push_back(where(line) + what); }
  static std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

  // A key given twice in one section is an error: the simulator would take one of them.
  void once(const std::string& key) {
    // emplace leaves an existing entry alone, so it->second is still the line of the first use.
    // Keys are compared in lower case: File= after file= is a repeat. Unused keys do not come
    // through here and may repeat.
    auto [it, fresh] = keys_.emplace(lower(key), line_);
    if (!fresh) fail(key + "= given twice in this section (first at line " + std::to_string(it->second) + ")");
  }

  void section(const std::string& text) {
    // Also catches a lone "[", whose last character is '['. From here the text has at least two
    // characters, so size() - 2 below cannot wrap around.
    if (text.back() != ']') fail("a section header ends with ']': '" + text + "'");
    std::string name = trim(std::string_view(text).substr(1, text.size() - 2));
    std::string key = lower(name);
    // Ignored sections are entered too, so giving one of those twice is an error as well.
    auto [it, fresh] = sections_.emplace(key, line_);
    if (!fresh) fail("[" + name + "] given twice (first at line " + std::to_string(it->second) + ")");
    // Both tables cover one section: without clearing them, the second window's file= or gauge00=
    // would be refused as a repeat of the first's.
    keys_.clear();
    gauge_numbers_.clear();
    if (key == "window titles") {
      kind_ = Kind::Titles;
    } else if (int n = window_number(name); n >= 0) {
      if (int(config_.windows.size()) >= kMaxWindows) fail("more than " + std::to_string(kMaxWindows) + " windows");
      // [Window1] and [Window01] are one window: its pictures, title and
      // `window N` would name either.
      for (const CfgWindow& other : config_.windows)
        if (other.number == n)
          fail("[" + name + "] is window " + std::to_string(n) + ", as [" + other.section + "] at line " +
               std::to_string(other.line) + " is");
      kind_ = Kind::Window;
      CfgWindow w;
      w.line = line_;
      w.section = name;
      w.number = n;
      // The section's name serves as the title until finish() puts in the one from [Window
      // Titles], if there is one.
      w.title = name;
      config_.windows.push_back(std::move(w));
    } else if (key == "gaugehost") {
      kind_ = Kind::Host;
    } else {
      kind_ = Kind::Ignored;
      note(line_, "section [" + name + "] is not used by gaugehost; ignored");
    }
  }

  void title(const std::string& key, const std::string& value) {
    int n = window_number(key);
    if (n < 0) {
      note(line_, "key " + key + " in [Window Titles] is not a WindowNN; ignored");
      return;
    }
    once(key);
    if (value.empty()) fail(key + "= needs a title");
    // once() compares spellings, so Window0= and Window00= both pass it; this check by number
    // catches the pair.
    if (auto it = titles_.find(n); it != titles_.end())
      fail(key + "= names window " + std::to_string(n) + " again (first at line " + std::to_string(it->second.line) +
           ")");
    titles_[n] = {line_, value};
  }

  void window_key(const std::string& key, const std::string& value) {
    // The window opened by the latest header. section() sets Kind::Window just before it pushes
    // one, so the list is not empty here.
    CfgWindow& w = config_.windows.back();
    std::string k = lower(key);
    if (long n = numbered(k, "gauge", 3); n >= 0) {
      once(key);
      // gauge1= and gauge01= are one gauge number: the simulator would take one of them.
      auto [it, fresh] = gauge_numbers_.emplace(n, std::make_pair(key, line_));
      if (!fresh)
        fail(key + "= is gauge " + std::to_string(n) + ", as " + it->second.first + "= at line " +
             std::to_string(it->second.second) + " is");
      return gauge(w, key, value);
    }
    if (k == "file") {
      once(key);
      if (value.empty()) fail("file= needs the background bitmap's file name");
      w.file = value;
      w.file_line = line_;
      // bytes_ is set just when the file was read as ANSI. The same line is then cut again from
      // its original bytes, giving panel_windows a second spelling to try for the bitmap.
      if (!bytes_.empty()) {
        const std::string bytes = content(bytes_);
        w.file_bytes = trim(std::string_view(bytes).substr(bytes.find('=') + 1));
        // A name in plain ASCII is the same in both readings; left empty, it spares panel_windows
        // a second lookup.
        if (w.file_bytes == w.file) w.file_bytes.clear();
      }
    } else if (k == "size_mm") {
      once(key);
      std::vector<std::string> parts = split(value, ',');
      std::optional<int> width = whole_number(parts[0], 1, kMaxDesignUnits);
      // A missing height becomes 0, which panel_windows takes as "scale like the width".
      // size_mm=400 gives 400 and 0, but "400," has an empty second part and is refused.
      std::optional<int> height = parts.size() == 2 ? whole_number(parts[1], 1, kMaxDesignUnits) : 0;
      if (parts.size() > 2 || !width || !height)
        fail("size_mm=" + value + ": expected W,H (or W), whole numbers from 1 to " +
             std::to_string(kMaxDesignUnits));
      w.size_mm_width = *width;
      w.size_mm_height = *height;
    } else if (k == "position") {
      once(key);
      std::optional<int> p = whole_number(value, 0, 8);
      if (!p) fail("position=" + value + ": expected 0 to 8 (where the window stands on the screen)");
      w.position = *p;
    } else if (k == "visible") {
      once(key);
      std::optional<int> v = whole_number(value, 0, 1);
      if (!v) fail("visible=" + value + ": expected 0 or 1");
      w.visible = *v == 1;
    } else if (k == "ident") {
      once(key);
      if (value.empty() || value.size() > 64 || value.find(' ') != std::string::npos)
        fail("ident=" + value + ": expected a number or a name without spaces");
      w.ident = value;
    } else {
      note(line_, "key " + key + " in [" + w.section + "] is not used by gaugehost; ignored");
    }
  }

  // gaugeNN=MODULE!GAUGE, X, Y[, W[, H]]
  void gauge(CfgWindow& w, const std::string& key, const std::string& value) {
    const std::string usage = key + "=MODULE!GAUGE, X, Y[, W[, H]]";
    if (int(w.gauges.size()) >= kMaxGauges) fail("more than " + std::to_string(kMaxGauges) + " gauges in a window");
    std::vector<std::string> parts = split(value, ',');
    // The module and gauge, X and Y are required, which makes three parts; W and H bring it to
    // five.
    if (parts.size() < 3 || parts.size() > 5) fail("expected " + usage);
    CfgGauge g;
    g.line = line_;
    g.key = key;
    size_t bang = parts[0].find('!');
    if (bang == std::string::npos) fail("'" + parts[0] + "': expected MODULE!GAUGE, as in " + usage);
    g.module = trim(std::string_view(parts[0]).substr(0, bang));
    g.gauge = trim(std::string_view(parts[0]).substr(bang + 1));
    // A module built on Windows holds its gauge name in the ANSI code page,
    // as the file does: the name is compared as the file's bytes give it.
    if (!bytes_.empty()) {
      // Cut exactly as the decoded text was: after the first '=', up to the first comma, after the
      // '!'. The module name needs no such second reading, since plain_name admits ASCII alone.
      const std::string bytes = content(bytes_);
      const std::string first = split(bytes.substr(bytes.find('=') + 1), ',')[0];
      g.gauge = trim(std::string_view(first).substr(first.find('!') + 1));
    }
    if (!plain_name(g.module))
      fail("'" + g.module + "' is not a module name (letters, digits, _ - and ., no folder)");
    if (g.gauge.empty() || g.gauge.size() > 64) fail("'" + parts[0] + "': no gauge name after the '!'");
    // Names and fields run in the same order, so parts[i] fills fields[i - 1]; keep the two arrays
    // in step.
    const char* names[] = {"x", "y", "width", "height"};
    int* fields[] = {&g.x, &g.y, &g.width, &g.height};
    for (size_t i = 1; i < parts.size(); ++i) {
      // X and Y may be 0, W and H start at 1: panel_windows reads a width or height of 0 as "not
      // given", so a written 0 must not get through.
      int min = i <= 2 ? 0 : 1;
      std::optional<int> v = whole_number(parts[i], min, kMaxDesignUnits);
      if (!v)
        fail(key + ": " + names[i - 1] + " '" + parts[i] + "' is not a whole number from " + std::to_string(min) +
             " to " + std::to_string(kMaxDesignUnits));
      *fields[i - 1] = *v;
    }
    w.gauges.push_back(std::move(g));
  }

  void host_key(const std::string& key, const std::string& value) {
    // Nine digits at most, so the number fits a long wherever it is used.
    long token = numbered(key, "token", 9);
    if (token < 0) {
      note(line_, "key " + key + " in [gaugehost] is not a tokenNN; ignored");
      return;
    }
    once(key);
    TokenSetting t;
    t.line = line_;
    std::string error;
    // The key is rebuilt as the TOKEN=VALUE text that read_setting takes. Going through the number
    // drops leading zeros: token007=1 is passed as "7=1".
    const auto setting = scenario::read_setting(std::to_string(token) + "=" + value, error);
    if (!setting) fail(key + "=" + value + ": " + error);
    // token150= and token0150= set one token.
    for (const TokenSetting& other : config_.tokens)
      if (other.token == setting->token)
        fail(key + "= sets token " + std::to_string(other.token) + " again (first at line " +
             std::to_string(other.line) + ")");
    t.token = setting->token;
    t.value = setting->value;
    if (int(config_.tokens.size()) >= kMaxTokens) fail("more than " + std::to_string(kMaxTokens) + " token values");
    config_.tokens.push_back(t);
  }

  PanelConfig config_;
  int line_ = 0;
  // A view into the caller's text, good for the line being read; nothing keeps it beyond that.
  std::string_view bytes_;
  Kind kind_ = Kind::None;
  std::map<std::string, int> sections_;  // lower-case name -> line
  std::map<std::string, int> keys_;      // of the current section
  std::map<long, std::pair<std::string, int>> gauge_numbers_;  // of the current section: key, line
  // Titles by window number, held back until finish() knows all the windows.
  std::map<int, Title> titles_;
};

// A module file in the gauges folder: MODULE.so, then MODULE.gau, each
// without regard to case as on Windows (hydpress!hydpress finds HYDPRESS.GAU).
std::string find_module(const std::string& dir, const std::string& module) {
  // The order of the extensions is the order of preference: the first that names a regular file
  // wins.
  for (const char* ext : host::loader::kModuleExtensions) {
    const fs::path folder = to_path(dir);
    fs::path candidate = host::in_folder(folder, common::without_regard_to_case(folder, to_path(module + ext)));
    // With an error code the test does not throw; a file that cannot be examined counts as not
    // found.
    std::error_code ec;
    // Made absolute because panel_windows uses the path as the key that tells whether a module is
    // placed already.
    if (fs::is_regular_file(candidate, ec)) return from_path(host::absolute(candidate));
  }
  return "";
}

}  // namespace

PanelConfig parse_panel_cfg(std::string_view text, const std::string& file) {
  // Checked here as well as while reading, because text can be handed in without going through
  // read_panel_cfg.
  if (text.size() > kMaxFileBytes) throw PanelError(file + ": larger than " + std::to_string(kMaxFileBytes) + " bytes");
  // Notepad's "Unicode" saves UTF-16 with its byte order mark: every other
  // byte is a NUL, which would be refused as a control character.
  if (const std::string wide = wide_encoding(text); !wide.empty())
    throw PanelError(file + ":1: the file is " + wide + " text; save it as ANSI or UTF-8");
  Parser parser(file);
  int number = 0;
  // The marks come off before the UTF-8 test and the line split, so they do not become part of the
  // first header or the last line.
  text = without_end_of_file_mark(without_byte_order_mark(text));
  // A panel.cfg that is not UTF-8 was saved as "ANSI" by a Windows program
  // (Notepad's default for years): its names and titles are read in the code
  // page the simulator reads them in, and a note says so, naming the line.
  std::string utf8;
  std::string_view bytes;
  if (const size_t at = first_byte_not_utf8(text); at != std::string_view::npos) {
    int line = 1;
    // Counts a "\r\n" once, at its '\n', and a lone '\r' as a line end. Reading text[i + 1] stays
    // in range because i is below `at`, which is itself a byte of the text.
    for (size_t i = 0; i < at; ++i)
      if (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n')) ++line;
    parser.note_not_utf8(line, static_cast<unsigned char>(text[at]));
    utf8 = ansi_to_utf8(text);
    bytes = text;
    text = utf8;
  }
  // take_line removes the line it returns from the front of its view. The decoded text and the
  // original bytes are stepped together, so the parser gets both forms of the same line.
  while (!text.empty()) {
    const std::string_view line = take_line(text);
    parser.line(line, ++number, bytes.empty() ? std::string_view() : take_line(bytes));
  }
  return parser.finish();
}

PanelConfig read_panel_cfg(const std::string& path) {
  std::string text;
  const std::string why = read_whole_file(path, kMaxFileBytes, {"a panel.cfg", "cannot be read"}, text);
  if (!why.empty()) throw PanelError(path + ": " + why);
  return parse_panel_cfg(text, path);
}

// Turns the parsed windows into layouts in pixels, checking them against the disk: each bitmap
// gives its window's size, and each module is loaded to compare its gauge name and read its design
// width. The first problem throws PanelError, so the result holds all windows or none.
std::vector<PanelWindow> panel_windows(const PanelConfig& config, const CfgOptions& options) {
  auto where = [&](int line) { return config.file + ":" + std::to_string(line) + ": "; };
  std::vector<PanelWindow> windows;
  // Lives outside the loop over the windows, so a module placed in one window is refused in
  // another too.
  std::map<std::string, int> placed;  // module file -> the line that placed it
  for (const CfgWindow& w : config.windows) {
    PanelWindow window{w, Layout{}};
    Layout& layout = window.layout;
    layout.file = config.file;
    layout.name = w.title;
    layout.window = w.number;
    layout.tokens = config.tokens;

    // "panel\\bg.bmp" as the simulator's folders are written, found without
    // regard to case; named in the system's own form (backslashes on Windows).
    const fs::path folder = to_path(config.file).parent_path();
    auto bitmap_of = [&](std::string file) {
      // Only Windows takes a backslash as a separator; elsewhere "panel\bg.bmp" would be one file
      // name.
      std::replace(file.begin(), file.end(), '\\', '/');
      const fs::path written = to_path(file);
      // The lookup without regard to case needs a folder to start from: the panel.cfg's own for a
      // relative name, the root for an absolute one.
      fs::path found = written.is_relative()
                           ? common::without_regard_to_case(folder, written)
                           : written.root_path() / common::without_regard_to_case(written.root_path(), written.relative_path());
      return found.make_preferred();
    };
    auto in_folder = [&](const fs::path& p) { return host::in_folder(folder, p); };
    fs::path bitmap = bitmap_of(w.file);
    fs::path bitmap_path = in_folder(bitmap);
    std::error_code ec;
    // The status is taken once, without throwing, and the tests below sort it out: folder, other
    // special file, then nothing there.
    fs::file_status status = fs::status(bitmap_path, ec);
    // A file not in UTF-8 read as "ANSI" names its bitmap in UTF-8; a folder
    // whose names are the file's own bytes (Latin-1 names on Linux) has it
    // under those.
    if (!fs::exists(status) && !w.file_bytes.empty()) {
      const fs::path as_bytes = bitmap_of(w.file_bytes);
      std::error_code bytes_ec;
      const fs::file_status bytes_status = fs::status(in_folder(as_bytes), bytes_ec);
      if (fs::exists(bytes_status)) {
        // All three are replaced together, so the messages, the size and the layout speak of the
        // file that was found.
        bitmap = as_bytes;
        bitmap_path = in_folder(as_bytes);
        status = bytes_status;
      }
    }
    const std::string bitmap_name = from_path(bitmap_path);
    if (fs::is_directory(status))
      throw PanelError(where(w.file_line) + "file=" + w.file + ": is a folder, not a bitmap (" + bitmap_name + ")");
    if (fs::exists(status) && !fs::is_regular_file(status))
      throw PanelError(where(w.file_line) + "file=" + w.file + ": is not a regular file (a FIFO, device or socket), not a bitmap (" +
                       bitmap_name + ")");
    if (!fs::is_regular_file(status))
      throw PanelError(where(w.file_line) + "file=" + w.file + ": no such bitmap (" + bitmap_name + ")");
    std::string error;
    // The window is as large as its bitmap: this fills layout.width and layout.height, which the
    // scale below is worked out from.
    if (!raster::bmp_size(bitmap_name, layout.width, layout.height, error))
      throw PanelError(where(w.file_line) + "file=" + w.file + ": " + error);
    if (layout.width > kMaxPanelSide || layout.height > kMaxPanelSide)
      throw PanelError(where(w.file_line) + "file=" + w.file + ": the window would be " +
                       std::to_string(layout.width) + "x" + std::to_string(layout.height) + " pixels; at most " +
                       std::to_string(kMaxPanelSide) + " a side");
    // As a layout file holds it: relative to the file's folder, where the
    // painter looks for it.
    layout.background_image = from_path(bitmap);
    layout.background_image_line = w.file_line;

    // Design units to pixels.
    double sx = w.size_mm_width ? double(layout.width) / w.size_mm_width : 1.0;
    // With the width alone given, both directions share one scale and gauges keep their shape.
    double sy = w.size_mm_height ? double(layout.height) / w.size_mm_height : sx;

    for (const CfgGauge& g : w.gauges) {
      std::string path = find_module(options.gauges_dir, g.module);
      if (path.empty())
        throw PanelError(where(g.line) + "no module named " + g.module + " in " + options.gauges_dir +
                         " (looked for " + g.module + host::loader::kModuleExtensions[0] + " and " + g.module +
                         host::loader::kModuleExtensions[1] + ")");
      // By its file: hydpress! and HYDPRESS! name one module.
      if (auto it = placed.find(path); it != placed.end())
        throw PanelError(where(g.line) + "module " + g.module + " is placed already at line " +
                         std::to_string(it->second) + "; its records exist once, so a module can be placed once");
      placed[path] = g.line;
      std::unique_ptr<Module> module;
      try {
        // This Module lasts for one turn of the loop, so what is needed from it is copied into the
        // placement.
        module = std::make_unique<Module>(path);
      } catch (const LoadError& e) {
        // Rethrown as a PanelError so that the message names the gaugeNN= line as well as the
        // loader's reason.
        throw PanelError(where(g.line) + e.what());
      }
      std::string name = module->gauge_name();
      // Compared byte for byte, case included, unlike the module's file name.
      if (name != g.gauge)
        throw PanelError(where(g.line) + "module " + g.module + " holds the gauge \"" + scenario::visible(name) +
                         "\", not \"" + g.gauge + "\" (write " + g.module + "!" + scenario::visible(name) + ")");
      GaugePlacement p;
      p.line = g.line;
      p.module = path;
      p.name = from_path(to_path(path).stem());  // as the file is named: HydPress! shows hydpress
      p.x = int(std::lround(g.x * sx));
      p.y = int(std::lround(g.y * sy));
      if (sx != 1.0 || sy != 1.0) p.design_at = std::to_string(g.x) + "," + std::to_string(g.y);
      int design = int(module->gauge()->design_width);
      int width = g.width ? g.width : design;
      if (width <= 0 || width > kMaxDesignUnits)
        throw PanelError(where(g.line) + "module " + g.module + " gives no design width; give the gauge a width");
      // At least one pixel: a width of 1 at scale 0.25 would otherwise round to 0.
      p.width = std::max(1, int(std::lround(width * sx)));
      double design_height = g.height;  // in design units; 0: not known
      int shown_height = 0;             // in pixels; 0: not known
      if (g.height) {
        p.height = std::max(1, int(std::lround(g.height * sy)));
        shown_height = p.height;
      } else if (sx != 1.0 || sy != 1.0) {
        // The height follows the root bitmap's aspect in design units, then
        // scales as they do; stretched, it is given, else the gauge's install
        // works it out from the width as here.
        raster::IndexedBitmap root;
        // element_list points to a pointer to the root element, so the list itself is tested
        // before it is followed.
        const ElementHeader* root_element = module->gauge()->element_list ? *module->gauge()->element_list : nullptr;
        // If the root bitmap cannot be had, shown_height stays 0 and the bottom edge check further
        // down is skipped; this is not an error here.
        if (root_element && module->bitmap(root_element->bitmap, root, error) && root.width > 0) {
          // A width of 100 with a 200x150 root bitmap gives a height of 75 units. At scales 2 and
          // 1 the gauge is 200x75 pixels, a shape the width alone would not give, so p.height is
          // set. With equal scales it is left for the gauge's install.
          design_height = double(width) * root.height / root.width;
          shown_height = sx != sy ? std::max(1, int(std::lround(design_height * sy)))
                                  : std::max(1, int(std::lround(double(p.width) * root.height / root.width)));
          if (sx != sy) p.height = shown_height;
        }
      }
      // A gauge that lies within the window in design units lies within it in
      // pixels: where rounding its position and size each to the nearest pixel
      // takes its edge past the window's (a gauge flush with the right or
      // bottom edge), it stands at that edge instead.
      if (sx != 1.0 || sy != 1.0) {
        // The window's size back in design units. That division may land a hair below the whole
        // number, hence the 1e-9 in the tests.
        const double design_width_of_window = layout.width / sx, design_height_of_window = layout.height / sy;
        // A 300 pixel window of 200 units has scale 1.5. A gauge at 101, 99 wide, ends exactly at
        // 200, but rounds to 152 + 149 = 301, so it moves to 151. One that passes the edge in
        // design units too is left where it is.
        if (p.x + p.width > layout.width && g.x + width <= design_width_of_window + 1e-9)
          p.x = std::max(0, layout.width - p.width);
        if (shown_height && p.y + shown_height > layout.height && g.y + design_height <= design_height_of_window + 1e-9)
          p.y = std::max(0, layout.height - shown_height);
      }
      if (p.width > kMaxPanelSide || p.height > kMaxPanelSide)
        throw PanelError(where(g.line) + g.key + ": shown " + std::to_string(p.width) + " pixels wide; at most " +
                         std::to_string(kMaxPanelSide));
      layout.gauges.push_back(std::move(p));
    }
    windows.push_back(std::move(window));
  }
  return windows;
}

bool is_panel_cfg(const std::string& path) {
  // Any .cfg name is read as a panel.cfg when given outright; panel_files_in lists just those
  // called panel.cfg.
  return lower_case_extension(path) == ".cfg";
}

std::vector<std::string> panel_files_in(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // An empty folder name means the current one. A folder that cannot be opened, or an error on the
  // way, ends the loop without throwing, and the files found so far are returned.
  for (fs::directory_iterator it(to_path(folder.empty() ? "." : folder), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    // An error code of its own, so an entry that cannot be examined is passed over without ending
    // the loop, which stops on ec.
    std::error_code file_ec;
    if (!it->is_regular_file(file_ec)) continue;
    if (p.extension() == ".panel" || lower(from_path(p.filename())) == "panel.cfg") files.push_back(from_path(p));
  }
  // A directory is listed in no particular order; sorting makes the result the same from run to
  // run.
  std::sort(files.begin(), files.end());
  return files;
}

// A layout file gives one layout, a panel.cfg one for each window in the order of its sections.
// `notes` may be null, and is left untouched for a layout file.
std::vector<Layout> read_panel_file(const std::string& path, const CfgOptions& options,
                                    std::vector<std::string>* notes) {
  std::vector<Layout> layouts;
  if (!is_panel_cfg(path)) {
    layouts.push_back(read_layout(path));
    return layouts;
  }
  PanelConfig config = read_panel_cfg(path);
  // Added before panel_windows runs, so the caller has the notes even when a bitmap or module
  // makes that throw.
  if (notes) notes->insert(notes->end(), config.notes.begin(), config.notes.end());
  for (PanelWindow& w : panel_windows(config, options)) layouts.push_back(std::move(w.layout));
  return layouts;
}

}  // namespace host::panel
