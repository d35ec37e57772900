// Scenario parsing: one command per line, words separated by blanks, "..."
// strings with \" and \\ escapes, # starting a comment outside a string.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "host/scenario/numbers.h"
#include "host/read_file.h"
#include "host/scenario/scenario.h"

namespace scenario {

std::string ParseError::what() const {
  return line > 0 ? file + ":" + std::to_string(line) + ": " + message : file + ": " + message;
}

// Writes text so that split reads it back as one word. Backslashes in a plain word stay single,
// because split gives them no meaning outside quotes: C:\a stays as it is, while C:\a b becomes
// "C:\\a b".
std::string scenario_word(const std::string& text) {
  // Empty text must be quoted or the word would vanish from the line. Blanks, # and a quote each
  // end an unquoted word in split, so text holding one can't go bare.
  const bool plain = !text.empty() && text.find_first_of(" \t#\"") == std::string::npos &&
                     std::none_of(text.begin(), text.end(), [](char c) {
                       // The cast keeps bytes from 0x80 up out of the test: where char is signed
                       // they are negative, and UTF-8 letters would count as control characters.
                       return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;  // refused outside quotes
                     });
  if (plain) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // These are the two characters split accepts after a backslash, so no others may be escaped
    // here.
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

namespace {

constexpr int kMaxCoordinate = 1 << 20;  // pointer positions, in shown pixels
// The limit is per frames line; nothing here adds up the frames of a whole script.
constexpr uint32_t kMaxFrames = 1000000;
constexpr int kMaxDragSteps = 100000;
// Counts the child indices below root, so root followed by 64 indices passes and a 65th fails.
constexpr size_t kMaxPathDepth = 64;

struct Word {
  std::string text;
  // A quoted word never matches a keyword in Reader, so "none" or "within" in quotes stays plain
  // text.
  bool quoted = false;
};

// Thrown by the helpers below for a line that can't be read. It carries no position; parse catches
// it and adds the file and line number, so it must not be thrown outside parse's try block.
struct Bad {
  std::string message;
};

// Splits a line into words; a comment ends it.
std::vector<Word> split(const std::string& line, std::string& source) {
  std::vector<Word> words;
  size_t i = 0, n = line.size();
  size_t end_of_code = n;
  while (i < n) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') {
      // Reached only between words, so a # inside a string doesn't cut the line. source ends here
      // too and leaves the comment out.
      end_of_code = i;
      break;
    }
    // Outside a string a control character would be part of a word no one can
    // see in the message; name it instead.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      // The format gives four characters and a terminating NUL for any byte, which fits.
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(c));
      throw Bad{std::string("unexpected control character ") + code +
                (c == 0x1A ? " (a Ctrl-Z, the old end-of-file mark, stands only at the very end of the file)" : "")};
    }
    Word w;
    if (c == '"') {
      w.quoted = true;
      ++i;
      bool closed = false;
      while (i < n) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\') {
          // A backslash as the line's last character escapes nothing; leaving the loop with closed
          // still false reports the string as not closed.
          if (i >= n) break;
          char e = line[i++];
          // A Windows path typed as it stands ("C:\My Gauges\x.gau") lands here: say how to write it.
          if (e != '"' && e != '\\')
            throw Bad{std::string("unknown escape \\") + e +
                      " in a string (inside quotes a backslash is written \\\\, a quote \\\"; / also separates folders)"};
          w.text += e;
        } else {
          w.text += d;
        }
      }
      if (!closed) throw Bad{"string not closed with \""};
    } else {
      // A word also ends at # or a quote, so a"b" gives two words, a and a quoted b. It ends at a
      // control character as well, which the outer loop then names. The checks above guarantee at
      // least one character is taken, so the outer loop moves on.
      while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#' &&
             line[i] != '"' && static_cast<unsigned char>(line[i]) >= 0x20 && line[i] != 0x7F)
        w.text += line[i++];
    }
    words.push_back(std::move(w));
  }
  source = line.substr(0, end_of_code);
  // source becomes the step's own text and is quoted in messages, so the blanks left before a
  // comment and a trailing carriage return are dropped.
  while (!source.empty() && (source.back() == ' ' || source.back() == '\t' || source.back() == '\r'))
    source.pop_back();
  size_t first = source.find_first_not_of(" \t");
  source = first == std::string::npos ? "" : source.substr(first);
  return words;
}

// The shared number rules (numbers.h), failing the line with their message.
long long checked_whole(const std::string& text, const std::string& what, long long lo, long long hi) {
  // read_whole reports by return value and error text; turning that into a Bad lets callers use
  // the result without checking it.
  std::string error;
  auto v = read_whole(text, what, lo, hi, error);
  if (!v) throw Bad{error};
  return *v;
}

double checked_value(const std::string& text, const std::string& what) {
  std::string error;
  auto v = read_value(text, what, error);
  if (!v) throw Bad{error};
  return *v;
}

// A token's value: a flag word's by the variable store's rule, as its unsigned word.
double checked_token_value(uint32_t token, const std::string& text, const std::string& what) {
  std::string error;
  auto v = read_token_value(token, text, what, error);
  if (!v) throw Bad{error};
  return *v;
}

// Walks one line's words from left to right; at_ only moves forward and nothing is put back.
// Callers look ahead with next_is or peek, then consume. A word that fails its check has already
// been consumed, which does no harm because the throw abandons the line.
class Reader {
 public:
  Reader(std::vector<Word> words) : words_(std::move(words)) {}
  bool done() const { return at_ >= words_.size(); }
  // Needs a word to be left: call it only after done() has returned false.
  const std::string& peek() const { return words_[at_].text; }
  // Looks without consuming, and is false at the end of the line, so optional parts can be tested
  // for without checking done() first.
  bool next_is(const char* word) const {
    return !done() && !words_[at_].quoted && words_[at_].text == word;
  }

  // Takes quoted and bare words alike, so a name holding blanks can be given in quotes. what names
  // the missing part in the message.
  std::string word(const char* what) {
    if (done()) throw Bad{std::string("missing ") + what};
    return words_[at_++].text;
  }
  void keyword(const char* word) {
    if (done()) throw Bad{std::string("missing \"") + word + "\""};
    if (words_[at_].quoted || words_[at_].text != word)
      throw Bad{std::string("expected \"") + word + "\", found \"" + words_[at_].text + "\""};
    ++at_;
  }
  std::string string(const char* what) {
    if (done()) throw Bad{std::string("missing ") + what};
    if (!words_[at_].quoted) throw Bad{std::string(what) + " must be a \"quoted\" string"};
    return words_[at_++].text;
  }
  long long integer(const char* what, long long lo, long long hi) {
    return checked_whole(word(what), what, lo, hi);
  }
  uint32_t u32(const char* what) {
    // The range check comes before the cast, so the cast can't drop bits: 4294967296 is refused
    // rather than becoming 0.
    return static_cast<uint32_t>(integer(what, 0, std::numeric_limits<uint32_t>::max()));
  }
  int coordinate(const char* what) {
    return static_cast<int>(integer(what, -kMaxCoordinate, kMaxCoordinate));
  }
  double number(const char* what) { return checked_value(word(what), what); }
  // Called once a command has taken its words, so a surplus word fails the line instead of being
  // ignored.
  void end() {
    if (!done()) throw Bad{"unexpected \"" + peek() + "\" at the end of the line"};
  }

 private:
  std::vector<Word> words_;
  size_t at_ = 0;
};

void parse_size(const std::string& text, Step& step) {
  std::string error;
  // The height may be left out: 640 gives width 640 and height 0, where 0 means that none was
  // written.
  auto size = read_size(text, 1, kMaxShownSide, true, error);
  if (!size) throw Bad{"size \"" + text + "\": " + error};
  step.width = size->width;
  step.height = size->height;
}

// What the script runs, as far as the lines read so far tell.
enum class Kind { None, Module, Panel };

// "root", "root/0", "root/0/1"; in a panel scenario the gauge first: "hydpress:root/0".
void parse_path(const std::string& text, Kind kind, Step& step) {
  // Keeps the path as written, gauge included; gauge and path below hold its parts.
  step.path_text = text;
  std::string tree = text;
  // The first colon splits gauge from tree: hydpress:root/0 gives hydpress and root/0. Before a
  // module or panel line, with Kind::None, both forms get through here, and parse then refuses the
  // line through needs_gauge.
  size_t colon = text.find(':');
  if (colon != std::string::npos) {
    step.gauge = text.substr(0, colon);
    tree = text.substr(colon + 1);
    if (kind == Kind::Module)
      throw Bad{"element path \"" + text + "\": a module scenario names elements without a gauge (" +
                tree + ")"};
    if (step.gauge.empty() || step.gauge.find('/') != std::string::npos)
      throw Bad{"element path \"" + text + "\": expected GAUGE:root/... (e.g. hydpress:root/0)"};
  } else if (kind == Kind::Panel) {
    throw Bad{"element path \"" + text + "\" names no gauge: in a panel scenario write the gauge first (e.g. hydpress:" +
              text + ")"};
  }
  if (tree != "root" && tree.rfind("root/", 0) != 0)
    throw Bad{"element path \"" + text + "\" must start with root (e.g. root/0/1)"};
  // at is the slash before the next index, at first the one after the four letters of root. For
  // root/0/12 the first round has at 4 and next 6, giving 0; the second has at 6 and no next
  // slash, giving 12. A path ending in a slash leaves an empty part, which is refused below.
  size_t at = 4;
  while (at < tree.size()) {
    size_t next = tree.find('/', at + 1);
    std::string part = tree.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    std::string why;
    auto index = read_whole(part, "child index", 0, 255, why);
    if (!index && has_leading_zero(part)) throw Bad{"element path \"" + text + "\": " + why};
    // The minus is tested apart from the range because -0 means 0, which lies within 0 to 255.
    if (!index || part[0] == '-')
      throw Bad{"element path \"" + text + "\": \"" + part + "\" is not a child index (0 to 255)"};
    step.path.push_back(int(*index));
    if (step.path.size() > kMaxPathDepth) throw Bad{"element path \"" + text + "\" is too deep"};
    if (next == std::string::npos) break;
    at = next;
  }
}

// The word before "= VALUE": a path or a token, which may hold the "=" and
// the value too ("root/0=5", "150=5"), as `set 128=16383` does. `value` gets
// what followed the "=" in it ("" when the "=" is still to come).
std::string take_before_equals(Reader& r, const char* what, std::optional<std::string>& value) {
  // An "=" at the very start is not split off, so "=5" comes back whole and fails as a path, token
  // or field. For "150=" value is set but empty: the "=" has been read and the number is the next
  // word. With no "=" at all, value stays unset.
  std::string word = r.word(what);
  const size_t eq = word.find('=');
  if (eq == std::string::npos || eq == 0) return word;
  value = word.substr(eq + 1);
  return word.substr(0, eq);
}

// "= VALUE", "=VALUE", or VALUE alone when take_before_equals found the "=".
std::string take_value(Reader& r, std::optional<std::string> value) {
  if (!value) {
    // "=5" is one word and gives 5. A lone "=" goes to keyword instead, and the value is then read
    // as the next word.
    if (!r.done() && !r.next_is("=") && r.peek().size() > 1 && r.peek()[0] == '=') value = r.word("\"=\"").substr(1);
    else r.keyword("=");
  }
  return value && !value->empty() ? *value : r.word("expected value");
}

// "VALUE [within E]" after "="; an expected token value follows the token's rule.
void parse_expected_number(Reader& r, Step& step, bool token_value = false,
                           std::optional<std::string> value = std::nullopt) {
  // With token_value set, step.number must already hold the token, since the token decides how the
  // value is read: -1 expected of token 55 is held as 4294967295.
  const std::string text = take_value(r, std::move(value));
  step.value = token_value ? checked_token_value(step.number, text, "expected value")
                           : checked_value(text, "expected value");
  if (r.next_is("within")) {
    r.keyword("within");
    step.within = r.number("tolerance");
    // Written as a negated comparison so that nan, which compares false with everything, is
    // refused along with negative numbers.
    if (!(step.within >= 0) || std::isinf(step.within))
      throw Bad{"tolerance must be a finite number, not negative"};
    step.has_within = true;
  }
}

// Accepts "T = V" and "T=V" (and "T= V", "T =V").
void parse_assignment(Reader& r, Step& step, const char* what) {
  std::string first = r.word(what);
  std::string token_text = first, value_text;
  // 150=8192 and "150= 8192" are split at the "=" inside the first word; otherwise the second word
  // must be "=" or begin with it.
  size_t eq = first.find('=');
  if (eq != std::string::npos) {
    token_text = first.substr(0, eq);
    value_text = first.substr(eq + 1);
    if (value_text.empty()) value_text = r.word("value");
  } else {
    std::string second = r.word("\"=\"");
    if (second == "=") {
      value_text = r.word("value");
    } else if (second[0] == '=') {
      value_text = second.substr(1);
    } else {
      throw Bad{std::string("expected \"=\" after the ") + what + ", found \"" + second + "\""};
    }
  }
  // The token has to be stored before the value is read, because the flag word rule depends on it.
  step.number =
      static_cast<uint32_t>(checked_whole(token_text, what, 0, std::numeric_limits<uint32_t>::max()));
  step.value = checked_token_value(step.number, value_text, "value");
}

EventPattern parse_event(const std::string& text) {
  EventPattern e;
  size_t eq = text.find('=');
  std::string why;
  // Without an "=" eq is npos and substr takes the whole text as the id. e.value is then left
  // unset, as opposed to ID=0, which sets it to 0.
  const std::string id_text = text.substr(0, eq);
  auto id = read_whole(id_text, "id", 0, std::numeric_limits<uint32_t>::max(), why);
  // A number the rules refuse (beyond 32 bits, a leading zero) says why; any
  // other word is no event.
  const bool number = !id_text.empty() && (std::isdigit(static_cast<unsigned char>(id_text[0])) || id_text[0] == '-');
  if (!id) throw Bad{"event \"" + text + "\": " + (number ? why : "expected ID or ID=VALUE")};
  e.id = static_cast<uint32_t>(*id);
  if (eq != std::string::npos) {
    // Values are 32-bit; a negative one stands for its two's complement.
    const std::string value_text = text.substr(eq + 1);
    // The range joins the signed and unsigned 32-bit ranges, -2147483648 to 4294967295. The cast
    // below then maps -1 and 4294967295 to the same value.
    auto v = read_whole(value_text, "value", std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<uint32_t>::max(), why);
    if (!v)
      throw Bad{"event \"" + text + "\": " +
                (has_leading_zero(value_text) ? why : "the value is not a 32-bit whole number")};
    e.value = static_cast<uint32_t>(*v);
  }
  return e;
}

void parse_expect(Reader& r, Kind kind, Step& step) {
  std::string what = r.word("what to expect");
  if (what == "events") {
    step.op = Op::ExpectEvents;
    if (r.done()) throw Bad{"expect events needs at least one event (or say: expect no events)"};
    while (!r.done()) step.events.push_back(parse_event(r.word("event")));
  } else if (what == "no") {
    r.keyword("events");
    step.op = Op::ExpectNoEvents;
  } else if (what == "value") {
    step.op = Op::ExpectValue;
    std::optional<std::string> value;
    parse_path(take_before_equals(r, "element path", value), kind, step);
    // A word that doesn't begin with "=" must be a field name, perhaps with its value attached:
    // "root/0 x=5" gives field x and value 5. If the path already held the "=", no field can
    // follow, and step.field keeps its default.
    if (!value && !r.done() && r.peek()[0] != '=') {
      std::string f = take_before_equals(r, "field", value);
      if (f == "value") step.field = Field::Value;
      else if (f == "x") step.field = Field::X;
      else if (f == "y") step.field = Field::Y;
      else if (f == "rotation") step.field = Field::Rotation;
      else throw Bad{"unknown value field \"" + f + "\" (value, x, y or rotation)"};
    }
    parse_expected_number(r, step, false, value);
  } else if (what == "text") {
    step.op = Op::ExpectText;
    parse_path(r.word("element path"), kind, step);
    // The "=" must stand apart from the path. It may touch the string, because split ends a word
    // at a quote: ="OFF" gives "=" and OFF.
    r.keyword("=");
    step.name = r.string("expected text");
  } else if (what == "hidden" || what == "shown") {
    step.op = what == "hidden" ? Op::ExpectHidden : Op::ExpectShown;
    parse_path(r.word("element path"), kind, step);
  } else if (what == "cursor") {
    step.op = Op::ExpectCursor;
    if (r.next_is("none")) {
      r.keyword("none");
      // None is held as -1, so "expect cursor none" and "expect cursor -1" ask for the same thing.
      step.value = -1;
    } else {
      step.value = double(r.integer("cursor", std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max()));
    }
  } else if (what == "help") {
    step.op = Op::ExpectHelp;
    if (r.next_is("none")) {
      r.keyword("none");
      // None is held as help id 0, the same as writing 0.
      step.number = 0;
    } else {
      step.number = r.u32("help id");
    }
  } else if (what == "token") {
    step.op = Op::ExpectToken;
    std::optional<std::string> value;
    step.number = static_cast<uint32_t>(
        checked_whole(take_before_equals(r, "token", value), "token", 0, std::numeric_limits<uint32_t>::max()));
    parse_expected_number(r, step, true, value);
  } else if (what == "pixel") {
    step.op = Op::ExpectPixel;
    step.x = r.coordinate("x");
    step.y = r.coordinate("y");
    // A clear pixel takes no tolerance; a "within" after it is left over and refused by end().
    if (r.next_is("clear")) {
      r.keyword("clear");
      step.clear_pixel = true;
    } else {
      r.keyword("=");
      std::string c = r.word("colour");
      // The 0x prefix is required, in lower case, and is removed because read_rgb takes just the
      // six digits: 0xFF8000 passes on FF8000, while 0xFFF is refused for its length.
      auto rgb = c.rfind("0x", 0) == 0 ? read_rgb(c.substr(2)) : std::nullopt;
      if (!rgb) throw Bad{"colour \"" + c + "\": expected 0xRRGGBB"};
      step.rgb = *rgb;
      if (r.next_is("within")) {
        r.keyword("within");
        // Whole levels from 0 to 255, unlike the tolerance of a value or token, which may be a
        // fraction.
        step.within = double(r.integer("tolerance", 0, 255));
        step.has_within = true;
      }
    }
  } else if (what == "picture") {
    step.op = Op::ExpectPicture;
    // The name isn't checked here: parse accepts it only if an earlier snapshot line used it, and
    // that name has passed snapshot_name_problem.
    step.name = r.word("snapshot name");
  } else {
    throw Bad{"unknown expectation \"" + what +
              "\" (events, no events, value, text, hidden, shown, cursor, help, token, pixel, picture)"};
  }
}

void parse_point(Reader& r, Step& step) {
  step.x = r.coordinate("x");
  step.y = r.coordinate("y");
}

// What is wrong with a snapshot name (it names DIR/NAME.png): empty when it is
// fine. Letters, digits, _ - and ., not first (no hidden file, no "." or
// ".."), at most 128 of them.
std::string snapshot_name_problem(const std::string& name) {
  // The cast is needed because isalnum is undefined for negative values other than EOF, which a
  // signed char can hold.
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
      return "use letters, digits, _ - and .";
  if (!name.empty() && name[0] == '.') return "begin it with a letter, digit, _ or - (not .)";
  if (name.size() > 128) return "at most 128 characters, not " + std::to_string(name.size());
  // An empty name passes the checks above, since there is no character to refuse, so it is caught
  // last.
  return name.empty() ? "use letters, digits, _ - and ." : "";
}

// Turns one line's words into a step. kind is what the lines before this one have named; parse
// fills in line and source and updates kind afterwards.
Step parse_line(std::vector<Word> words, Kind kind) {
  Reader r(std::move(words));
  Step step;
  if (r.next_is("expect")) {
    r.keyword("expect");
    parse_expect(r, kind, step);
    r.end();
    return step;
  }
  std::string command = r.word("command");
  if (command == "module") {
    step.op = Op::Module;
    step.name = r.word("module name or path");
    if (r.next_is("size")) {
      r.keyword("size");
      parse_size(r.word("size"), step);
    }
  } else if (command == "panel") {
    step.op = Op::Panel;
    step.name = r.word("panel file (or default)");
  } else if (command == "set") {
    step.op = Op::Set;
    parse_assignment(r, step, "token");
  } else if (command == "frames") {
    step.op = Op::Frames;
    step.number = static_cast<uint32_t>(r.integer("frame count", 1, kMaxFrames));
  } else if (command == "hover" || command == "move" || command == "press" ||
             command == "release" || command == "click") {
    step.op = command == "hover"   ? Op::Hover
              : command == "move"  ? Op::Move
              : command == "press" ? Op::Press
              : command == "release" ? Op::Release
                                     : Op::Click;
    parse_point(r, step);
  } else if (command == "drag") {
    step.op = Op::Drag;
    parse_point(r, step);
    r.keyword("to");
    step.x2 = r.coordinate("x");
    step.y2 = r.coordinate("y");
    // Coordinates lie within 1048576 either side of 0, so a difference is at most 2097152 and
    // can't overflow an int.
    long long dx = std::llabs(step.x2 - step.x), dy = std::llabs(step.y2 - step.y);
    // By default one step per pixel along the longer axis: from 10 20 to 110 60 is 100 across and
    // 40 down, so 100 steps. A drag that goes nowhere still gets one step, and long drags stop at
    // kMaxDragSteps.
    step.steps = static_cast<int>(std::min<long long>(std::max({dx, dy, 1LL}), kMaxDragSteps));
    if (r.next_is("steps")) {
      r.keyword("steps");
      step.steps = static_cast<int>(r.integer("step count", 1, kMaxDragSteps));
    }
  } else if (command == "fail" || command == "repair") {
    step.op = command == "fail" ? Op::Fail : Op::Repair;
    step.number = r.u32("failure key");
  } else if (command == "clear") {
    step.op = Op::Clear;
  } else if (command == "night") {
    step.op = Op::Night;
    std::string w = r.word("on or off");
    if (w != "on" && w != "off") throw Bad{"night \"" + w + "\": expected on or off"};
    // Stored as 1 for on and 0 for off.
    step.number = w == "on";
  } else if (command == "window") {
    if (kind != Kind::Panel)
      throw Bad{"window N needs a panel.cfg, named first (panel FILE.cfg)"};
    step.op = Op::Window;
    step.number = static_cast<uint32_t>(r.integer("window number", 0, 999));
  } else if (command == "reload") {
    if (kind != Kind::Panel)
      throw Bad{"reload GAUGE needs a panel, named first (panel FILE): it names a gauge the panel places"};
    step.op = Op::Reload;
    step.name = r.word("gauge name");
  } else if (command == "check") {
    r.keyword("invariants");
    step.op = Op::CheckInvariants;
  } else if (command == "snapshot") {
    step.op = Op::Snapshot;
    step.name = r.word("snapshot name");
    if (const std::string problem = snapshot_name_problem(step.name); !problem.empty())
      throw Bad{"snapshot name \"" + step.name + "\": " + problem};
  } else {
    throw Bad{"unknown command \"" + command + "\""};
  }
  r.end();
  return step;
}

// Tells which steps must come after the module or panel line. The others may stand before it, such
// as set 150=8192. It lists the exceptions, so a newly added Op needs a gauge unless it is named
// here.
bool needs_gauge(Op op) { return op != Op::Module && op != Op::Panel && op != Op::Set && op != Op::Fail && op != Op::Repair && op != Op::Clear && op != Op::ExpectToken && op != Op::ExpectEvents && op != Op::ExpectNoEvents && op != Op::CheckInvariants && op != Op::Night; }

}  // namespace

// Reads the lines in order and stops at the first bad one, returning false with error set. script
// then still holds the steps before that line, so it should be used only when the result is true.
// On success error is not touched.
bool parse(const std::string& file, const std::string& whole_text, Script& script, ParseError& error) {
  // One Ctrl-Z as the very last byte is the end-of-file mark DOS-era editors
  // write; anywhere else it is a control character like any other.
  const std::string_view text = host::without_end_of_file_mark(host::without_byte_order_mark(whole_text));
  script.file = file;
  // A Script passed in again must not keep the steps of its last parse.
  script.steps.clear();
  // Tested before any line is read: plain letters in UTF-16 come with zero bytes, and the message
  // about a NUL byte would not tell the user what to change.
  if (const std::string wide = host::wide_encoding(text); !wide.empty()) {
    error = {file, 1, "the file is " + wide + " text; save it as UTF-8"};
    return false;
  }
  Kind kind = Kind::None;
  int kind_line = 0;  // the module or panel line
  int line_number = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    // take_line also shortens rest, which is what brings the loop to its end.
    std::string line(host::take_line(rest));
    ++line_number;
    try {
      // Checked ahead of split, which refuses control characters outside quotes but would let a
      // NUL into a quoted string.
      if (line.find('\0') != std::string::npos) throw Bad{"the line holds a NUL byte"};
      std::string source;
      std::vector<Word> words = split(line, source);
      // Blank and comment lines add no step but have been counted, so later messages give the
      // right line number.
      if (words.empty()) continue;
      Step step = parse_line(std::move(words), kind);
      step.line = line_number;
      step.source = source;
      if (step.op == Op::Module || step.op == Op::Panel) {
        Kind now = step.op == Op::Module ? Kind::Module : Kind::Panel;
        if (kind == now)
          throw Bad{now == Kind::Module ? "a scenario names one module; this is the second"
                                        : "a scenario names one panel; this is the second"};
        if (kind != Kind::None)
          throw Bad{std::string("a scenario runs one module or one panel, and line ") +
                    std::to_string(kind_line) + " names " +
                    (kind == Kind::Module ? "a module" : "a panel") + " already"};
        // Set only after the line has parsed and passed both checks, so the module or panel line
        // is itself read with the kind found before it.
        kind = now;
        kind_line = line_number;
      } else if (kind == Kind::None && needs_gauge(step.op)) {
        throw Bad{"\"" + source + "\" needs a gauge: name the module or panel first (module NAME or panel FILE)"};
      }
      // Searches the steps stored so far, so a snapshot further down the script doesn't count.
      if (step.op == Op::ExpectPicture &&
          std::none_of(script.steps.begin(), script.steps.end(),
                       [&](const Step& s) { return s.op == Op::Snapshot && s.name == step.name; }))
        throw Bad{"expect picture " + step.name + ": no \"snapshot " + step.name + "\" before this line"};
      // Comes after the last check that can fail, so a refused line leaves no step behind.
      script.steps.push_back(std::move(step));
    } catch (const Bad& bad) {
      error = {file, line_number, visible(bad.message)};  // a quoted word may hold control characters
      return false;
    }
  }
  if (kind == Kind::None) {
    error = {file, 0, "no module or panel named (module NAME or panel FILE)"};
    return false;
  }
  return true;
}

}  // namespace scenario
