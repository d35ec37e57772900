// The panel layout parser: one statement a line, keyword first.
#include "host/panel/layout.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "host/file_path.h"
#include "host/scenario/numbers.h"
#include "host/read_file.h"

namespace host::panel {

namespace {

// Turns the text of a panel layout into a checked Layout, or throws a PanelError that names the
// file. read_layout fetches the text and parse_layout refuses input that is plainly something
// else, then hands a single Parser one numbered line at a time. Parser::line splits a line into
// words and passes them to the handler of its keyword, which checks them and adds to the shared
// layout_. Parser::finish comes last, makes the checks that need the whole layout and moves the
// result out.
constexpr size_t kMaxTextLength = 200;

// The text is kept without its quotes, so `quoted` is what tells the text "at" from the bare word
// at.
struct Word {
  std::string text;
  bool quoted = false;
};

// Splits one line into words; a double-quoted word may hold spaces; a word
// that starts with # begins a comment. Returns false with a reason on bad input.
bool split_words(std::string_view line, std::vector<Word>& words, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Tested only where a word starts, so a#b stays one word.
    if (c == '#') break;
    if (c == '"') {
      // There is no escape: the next quote ends the text, so a text cannot hold one. Two quotes
      // together give an empty quoted word, which the handlers must expect.
      size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) {
        error = "a quoted text is not closed";
        return false;
      }
      words.push_back({std::string(line.substr(i + 1, close - i - 1)), true});
      i = close + 1;
      // Without this, "OIL"at would pass as two words.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        error = "expected a space after a quoted text";
        return false;
      }
      continue;
    }
    // A quote inside a bare word is an ordinary character and does not join words over a space:
    // ab"c d" gives ab"c and d".
    size_t end = line.find_first_of(" \t\r", i);
    if (end == std::string_view::npos) end = line.size();
    words.push_back({std::string(line.substr(i, end - i)), false});
    i = end;
  }
  return true;
}

// Numbers follow the rules scenarios and the command line share
// (host/scenario/numbers.h): decimal or 0x hex, no leading zero.
//
// "X,Y", each 0 to kMaxPanelSide; false with `error` saying what is wrong.
bool parse_point(const std::string& s, int& x, int& y, std::string& error) {
  // Filled in before any check so that each false return has its message. It is set on success
  // too, so callers may read it only after false.
  error = "'" + s + "' is not a position X,Y (each 0 to " + std::to_string(kMaxPanelSide) + ")";
  size_t comma = s.find(',');
  if (comma == std::string::npos) return false;
  auto side = [&](const std::string& part, const char* what, int& out) {
    std::string why;
    auto v = scenario::read_whole(part, what, 0, kMaxPanelSide, why);
    // The general message does not explain why 010 is refused, so that reason is added to it.
    if (!v && scenario::has_leading_zero(part)) error += ": " + why;
    if (v) out = int(*v);
    return v.has_value();
  };
  // y is not read once x has failed, so at most one reason is added.
  return side(s.substr(0, comma), "x", x) && side(s.substr(comma + 1), "y", y);
}

std::optional<Bezel> parse_bezel(const std::string& s) {
  if (s == "round") return Bezel::Round;
  if (s == "square") return Bezel::Square;
  if (s == "none") return Bezel::None;
  return std::nullopt;
}


// Serves one file: line() for each line in order, then finish() once, since that moves layout_
// away. The handlers report bad input by throwing, so a Layout comes out only when every line was
// accepted.
class Parser {
 public:
  Parser(const std::string& file) { layout_.file = file; }

  void line(std::string_view text, int number) {
    // Set before any check, because fail() and the handlers take the line number from here.
    line_ = number;
    if (text.size() > kMaxLineLength)
      fail("line longer than " + std::to_string(kMaxLineLength) + " characters");
    // Looks at the whole line before it is split, so a control character inside a comment is
    // refused as well.
    if (const std::string problem = control_character_problem(text); !problem.empty()) fail(problem);
    std::vector<Word> words;
    std::string error;
    if (!split_words(text, words, error)) fail(error);
    // Blank lines and lines with only a comment end here.
    if (words.empty()) return;
    // The quotes are put back so that a quoted "size" matches no keyword and is shown as written
    // in the error.
    const std::string keyword = words[0].quoted ? "\"" + words[0].text + "\"" : words[0].text;
    // From here words[0] is the first argument, not the keyword.
    words.erase(words.begin());
    if (keyword == "panel") return panel(words);
    if (keyword == "size") return size(words);
    if (keyword == "background") return background(words);
    if (keyword == "background-image") return background_image(words);
    if (keyword == "gauge") return gauge(words);
    if (keyword == "label") return label(words);
    if (keyword == "plate") return plate(words);
    if (keyword == "set") return set(words);
    fail("unknown keyword '" + keyword +
         "' (expected panel, size, background, background-image, gauge, label, plate or set)");
  }

  // Statements may come in any order, so a gauge may stand before the size line; the bounds can be
  // checked only now. Messages use the line stored with each item, as line_ has moved on to the
  // last line.
  Layout finish() {
    const std::string& file = layout_.file;
    if (!seen_.count("panel")) throw PanelError(file + ": no 'panel NAME' line");
    if (!seen_.count("size")) throw PanelError(file + ": no 'size WxH' line");
    // Touching the edge is allowed: on a panel 800 wide, x 700 with width 100 gives 800 and
    // passes, width 101 does not. Each term is at most kMaxPanelSide, so the sum stays far within
    // an int, and positions are never negative.
    auto inside = [&](int line, const std::string& what, int x, int y, int w, int h) {
      if (x + w > layout_.width || y + h > layout_.height)
        throw PanelError(layout_.where(line) + what + " at " + std::to_string(x) + "," +
                         std::to_string(y) + " size " + std::to_string(w) + "x" + std::to_string(h) +
                         " reaches past the panel (" + std::to_string(layout_.width) + "x" +
                         std::to_string(layout_.height) + ")");
    };
    for (const Label& l : layout_.labels) inside(l.line, "label", l.x, l.y, l.width, l.height);
    for (const Plate& p : layout_.plates) inside(p.line, "plate", p.x, p.y, p.width, p.height);
    // A gauge given without a height is shown at a height only its module's
    // root bitmap tells: the panel checks it once placed, naming the shown size.
    // Here only its corner can be checked, which any size has on the panel.
    for (const GaugePlacement& g : layout_.gauges) {
      // Without a size option both sides are 0. The corner must then lie on the panel itself: with
      // width 800, x 799 passes and x 800 is refused.
      if (g.width > 0 && g.height > 0) {
        inside(g.line, "gauge " + g.module, g.x, g.y, g.width, g.height);
      } else if (g.x >= layout_.width || g.y >= layout_.height) {
        throw PanelError(layout_.where(g.line) + "gauge " + g.module + " at " + std::to_string(g.x) + "," +
                         std::to_string(g.y) + " reaches past the panel (" + std::to_string(layout_.width) +
                         "x" + std::to_string(layout_.height) + ")");
      }
    }
    // A member is not moved by a plain return, so without std::move the whole layout would be
    // copied.
    return std::move(layout_);
  }

 private:
  // Being noreturn, it lets the handlers use an optional right after the check that calls it on
  // failure.
  [[noreturn]] void fail(const std::string& what) const {
    throw PanelError(layout_.where(line_) + what);
  }

  // emplace leaves an existing entry alone, so it->second is still the line of the first use.
  // finish() reads the same map to see whether the required keywords came.
  void once(const std::string& keyword) {
    auto [it, fresh] = seen_.emplace(keyword, line_);
    if (!fresh) fail("'" + keyword + "' given twice (first at line " + std::to_string(it->second) + ")");
  }

  void panel(const std::vector<Word>& words) {
    once("panel");
    std::string name;
    // Words are joined by one space, so a run of spaces between bare words shrinks to one; a
    // quoted name keeps its own.
    for (const Word& w : words) name += (name.empty() ? "" : " ") + w.text;
    if (name.empty()) fail("expected 'panel NAME'");
    if (name.size() > kMaxTextLength) fail("panel name longer than " + std::to_string(kMaxTextLength) + " characters");
    layout_.name = name;
  }

  void size(const std::vector<Word>& words) {
    once("size");
    if (words.size() != 1) fail("expected 'size WxH' with each side 1 to " + std::to_string(kMaxPanelSide));
    std::string error;
    // The false makes both sides required here, unlike a gauge's size.
    auto size = scenario::read_size(words[0].text, 1, kMaxPanelSide, false, error);
    if (!size) fail("size '" + words[0].text + "': " + error);
    layout_.width = size->width;
    layout_.height = size->height;
  }

  void background(const std::vector<Word>& words) {
    once("background");
    std::optional<uint32_t> colour;
    // The colour is read only when there is exactly one word, and fail() does not return, so
    // *colour below has a value.
    if (words.size() != 1 || !(colour = scenario::read_rgb(words[0].text)))
      fail("expected 'background RRGGBB' (a hex colour such as 37414D)");
    layout_.background = *colour;
  }

  void background_image(const std::vector<Word>& words) {
    once("background-image");
    if (words.size() != 1 || words[0].text.empty()) fail("expected 'background-image FILE.png'");
    // Only the name is stored; the picture is not opened here. Its line is kept so that a later
    // failure can still point at it.
    layout_.background_image = words[0].text;
    layout_.background_image_line = line_;
  }

  // Reads "at X,Y" then options "key value" (or flags) given at most once each.
  struct Options {
    int x = 0, y = 0;
    // A flag is stored with an empty value, so test for an option with count(), not by its value.
    std::map<std::string, std::string> values;
  };
  // `from` is the index of the word at: 1 after a module or label text, 0 for a plate. For "gauge
  // hydpress at 10,20 size 300 bezel round", words[1] is at, words[2] the position, and the loop
  // starts at words[3] with size.
  Options options(const std::vector<Word>& words, size_t from, const std::string& usage,
                  const std::vector<std::string>& keys, const std::vector<std::string>& flags) {
    Options o;
    if (words.size() < from + 2 || words[from].text != "at") fail("expected '" + usage + "'");
    std::string error;
    if (!parse_point(words[from + 1].text, o.x, o.y, error)) fail(error);
    for (size_t i = from + 2; i < words.size(); ++i) {
      const std::string& key = words[i].text;
      bool is_flag = std::find(flags.begin(), flags.end(), key) != flags.end();
      bool is_key = std::find(keys.begin(), keys.end(), key) != keys.end();
      // An option's name must be bare, while its value may be quoted.
      if ((!is_flag && !is_key) || words[i].quoted) fail("unknown option '" + key + "' in '" + usage + "'");
      if (o.values.count(key)) fail("option '" + key + "' given twice");
      if (is_flag) {
        o.values[key] = "";
        continue;
      }
      if (i + 1 >= words.size()) fail("option '" + key + "' needs a value");
      // The extra step takes the value, so the loop goes on at the next option. Whatever follows
      // is the value: in "size bezel round", size gets bezel and round is then refused as unknown.
      o.values[key] = words[++i].text;
    }
    return o;
  }

  // The "size" option: W or WxH (W alone only where the height may follow the aspect).
  using Box = scenario::Size;
  // Call only when the size option was given: operator[] would otherwise add an empty entry and
  // that would be read as the size.
  Box size_option(Options& o, bool height_optional) {
    std::string error;
    auto box = scenario::read_size(o.values["size"], 1, kMaxPanelSide, height_optional, error);
    if (!box) fail("size '" + o.values["size"] + "': " + error);
    return *box;
  }

  void gauge(const std::vector<Word>& words) {
    const std::string usage = "gauge MODULE at X,Y [size W|WxH] [bezel round|square|none]";
    // Catches a forgotten module: "gauge at 10,20" gets the usage text instead of a gauge called
    // at.
    if (words.empty() || words[0].text.empty() || words[0].text == "at") fail("expected '" + usage + "'");
    // Tested before adding, so kMaxGauges gauges are accepted and the next one is refused.
    if (int(layout_.gauges.size()) >= kMaxGauges)
      fail("more than " + std::to_string(kMaxGauges) + " gauges");
    GaugePlacement g;
    g.line = line_;
    g.module = words[0].text;
    g.name = module_name(g.module);
    if (g.name.empty()) fail("'" + g.module + "' does not name a module");
    Options o = options(words, 1, usage, {"size", "bezel"}, {});
    g.x = o.x;
    g.y = o.y;
    if (o.values.count("size")) {
      Box box = size_option(o, true);
      g.width = box.width;
      g.height = box.height;
    }
    if (o.values.count("bezel")) {
      auto bezel = parse_bezel(o.values["bezel"]);
      if (!bezel) fail("bezel '" + o.values["bezel"] + "': expected round, square or none");
      g.bezel = *bezel;
    }
    // Compares bare names, so hydpress and ../x/hydpress.so clash even if their folders differ.
    // Panel later compares the resolved paths, which catches two names for one file.
    for (const GaugePlacement& other : layout_.gauges)
      if (other.name == g.name)
        fail("module " + g.name + " is placed already at line " + std::to_string(other.line) +
             "; its records exist once, so a module can be placed once per panel");
    layout_.gauges.push_back(std::move(g));
  }

  // Must run before the new item is added. Labels and plates share the limit: 500 labels and 12
  // plates make 512, and one more of either is refused.
  void decoration_count() {
    if (int(layout_.labels.size() + layout_.plates.size()) >= kMaxDecorations)
      fail("more than " + std::to_string(kMaxDecorations) + " labels and plates");
  }

  void label(const std::vector<Word>& words) {
    const std::string usage = "label \"TEXT\" at X,Y size WxH [colour RRGGBB]";
    decoration_count();
    // A quoted "at" is a valid label text; a bare one means the text was left out.
    if (words.empty() || (!words[0].quoted && words[0].text == "at")) fail("expected '" + usage + "'");
    Label l;
    l.line = line_;
    l.text = words[0].text;
    if (l.text.empty()) fail("a label needs a text");
    if (l.text.size() > kMaxTextLength) fail("label longer than " + std::to_string(kMaxTextLength) + " characters");
    Options o = options(words, 1, usage, {"size", "colour"}, {});
    l.x = o.x;
    l.y = o.y;
    if (!o.values.count("size")) fail("a label needs 'size WxH'");
    Box box = size_option(o, false);
    l.width = box.width;
    l.height = box.height;
    if (o.values.count("colour")) {
      auto colour = scenario::read_rgb(o.values["colour"]);
      if (!colour) fail("colour '" + o.values["colour"] + "': expected RRGGBB");
      l.colour = *colour;
    }
    layout_.labels.push_back(std::move(l));
  }

  void plate(const std::vector<Word>& words) {
    const std::string usage = "plate at X,Y size WxH [round]";
    decoration_count();
    Plate p;
    p.line = line_;
    Options o = options(words, 0, usage, {"size"}, {"round"});
    p.x = o.x;
    p.y = o.y;
    if (!o.values.count("size")) fail("a plate needs 'size WxH'");
    Box box = size_option(o, false);
    p.width = box.width;
    p.height = box.height;
    // The flag's stored value is empty, so its presence is what counts.
    p.round = o.values.count("round") > 0;
    layout_.plates.push_back(p);
  }

  void set(const std::vector<Word>& words) {
    std::string joined;
    // Joined without spaces, so "set 150 = 4096" reads as 150=4096.
    for (const Word& w : words) joined += w.text;
    if (joined.find('=') == std::string::npos)
      fail("expected 'set TOKEN=VALUE' (e.g. set 150=4096 or set 55=0x88)");
    std::string error;
    auto setting = scenario::read_setting(joined, error);
    if (!setting) fail(error);
    if (int(layout_.tokens.size()) >= kMaxTokens)
      fail("more than " + std::to_string(kMaxTokens) + " token settings");
    // A token may be set twice: both entries stay in file order, which is the order Panel applies
    // them in.
    layout_.tokens.push_back({.line = line_, .token = setting->token, .value = setting->value});
  }

  Layout layout_;
  int line_ = 0;
  // Keyword to the line of its first use, for the keywords that go through once().
  std::map<std::string, int> seen_;
};

}  // namespace

// On false, token and value are left as they were and the reason is dropped. Unlike a set line,
// the text is passed on as it is, with no words joined.
bool parse_token_setting(const std::string& text, uint32_t& token, double& value) {
  std::string error;
  auto setting = scenario::read_setting(text, error);
  if (!setting) return false;
  token = setting->token;
  value = setting->value;
  return true;
}

// Ends in a space, so a message can be appended directly.
std::string Layout::where(int line) const {
  return file + ":" + std::to_string(line) + ": ";
}

std::string Layout::background_image_file() const {
  return from_path(in_folder(to_path(file).parent_path(), to_path(background_image)));
}

// Only these two extensions are taken off, so fuel.left keeps its full name. A path ending in a
// slash gives "", which the gauge handler refuses.
std::string module_name(const std::string& module) {
  const std::filesystem::path p = to_path(module);
  const std::string ext = from_path(p.extension());
  if (ext == ".so" || ext == ".gau") return from_path(p.stem());
  return from_path(p.filename());
}

namespace {

// A module file given where a panel file goes: its first line would be
// "longer than 1000 characters" or hold a control character.
bool is_module_file(std::string_view text) {
  const std::string_view head = text.substr(0, 64);
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x
  // escape. MZ alone could start ordinary text, so a zero byte must follow within the first 64
  // bytes.
  return head.starts_with("\x7F" "ELF") || (head.starts_with("MZ") && head.find('\0') != std::string_view::npos);
}

// A PNG or BMP picture given where a panel file goes (the background picture
// beside it, say).
bool is_picture_file(std::string_view text) {
  const std::string_view head = text.substr(0, 64);
  // BM could start ordinary text too, hence the same zero byte test.
  return head.starts_with("\x89PNG\r\n\x1A\n") || (head.starts_with("BM") && head.find('\0') != std::string_view::npos);
}

// A scenario given where a panel file goes fails at its first command; say what it is.
std::string scenario_hint(const std::string& file) {
  return lower_case_extension(file) == ".scn" ? " (" + file + " looks like a scenario, which gaugehost play runs)" : "";
}

}  // namespace

std::string control_character_problem(std::string_view line) {
  // Searched over the whole line first, so a Ctrl-Z gets its own message even when another control
  // character stands before it.
  if (line.find('\x1A') != std::string_view::npos)
    return "unexpected control character: a Ctrl-Z (0x1A), the old end-of-file mark, stands only at the very end "
           "of the file";
  // The cast matters where char is signed: without it the bytes of UTF-8 letters would be
  // negative, count as below 0x20 and be refused.
  for (const char c : line)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r') || c == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(c));
      return std::string("unexpected control character ") + code;
    }
  return "";
}

// The checks on the raw text come before the line loop, so that a wrong kind of file is named as
// such instead of failing on its first line with a puzzling message.
Layout parse_layout(std::string_view text, const std::string& file) {
  if (text.size() > kMaxFileBytes)
    throw PanelError(file + ": larger than " + std::to_string(kMaxFileBytes) + " bytes");
  if (const std::string wide = wide_encoding(text); !wide.empty())
    throw PanelError(file + ":1: the file is " + wide + " text; save it as UTF-8");
  if (is_module_file(text))
    throw PanelError(file + ": a module, not a panel file (gaugehost render shows its gauge; a panel file places it "
                            "in a line gauge MODULE at X,Y)");
  if (is_picture_file(text))
    throw PanelError(file + ": a picture, not a panel file (a panel file shows it under its gauges in a line "
                            "background-image FILE)");
  // The end mark has to go before parsing, or control_character_problem would refuse the last line
  // for it.
  text = without_end_of_file_mark(without_byte_order_mark(text));
  Parser parser(file);
  // Raised before each use, so the first line is number 1.
  int number = 0;
  try {
    while (!text.empty()) parser.line(take_line(text), ++number);
  } catch (const PanelError& e) {
    const std::string hint = scenario_hint(file);
    // Rethrows the original error untouched. The hint is added only to errors from a line, as
    // finish() runs outside the try.
    if (hint.empty()) throw;
    throw PanelError(e.what() + hint);
  }
  return parser.finish();
}

// The path becomes the layout's `file`, so it appears in messages and its folder is where the
// background picture is looked up.
Layout read_layout(const std::string& path) {
  std::string text;
  std::string why = read_whole_file(path, kMaxFileBytes, {"a panel file", "cannot be read"}, text);
  // An empty reason means the file was read.
  if (!why.empty()) throw PanelError(path + ": " + why);
  return parse_layout(text, path);
}

}  // namespace host::panel
