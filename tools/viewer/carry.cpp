/*
 * Turns a Carry into line-based text and back, so that a viewer can go on where another stopped.
 * Each line starts with a key word; encode_carry writes them in order of importance, and
 * decode_carry reads a line at a time, offering each to decode_layout_line before its own keys.
 * Writer and reader share no table of keys or fields, so a change to one needs the same change in
 * the other. Lines may come in another order, except that a layout's parts follow their layout and
 * the count of layouts follows them all.
 */
#include "tools/viewer/carry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>

namespace viewer {

using host::panel::Layout;

namespace {

// Doubles kept exactly through the snapshot text.
std::string exact(double v) {
  // The bit pattern goes out as 16 hex digits, so 1.0 becomes 3ff0000000000000; NaN and the
  // infinities take the same path, and nothing is rounded to decimal.
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(bits));
  return buffer;
}
double from_exact(const std::string& text) {
  // Text with no hex digits, such as the empty word of a line cut short, gives zero bits and so
  // 0.0.
  uint64_t bits = std::strtoull(text.c_str(), nullptr, 16);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// A text as one word of the snapshot: a quote, then the text with every byte
// that would end a word or a line, and '%', as %XX ("'" for no text).
std::string word(const std::string& text) {
  // The leading quote keeps an empty text a word of its own; without it, reading with >> would
  // skip to the next field and shift all that follow. "a b%" becomes 'a%20b%25.
  std::string out = "'";
  // Unsigned, so bytes of 0x80 and up fail the range test below and print as two hex digits
  // instead of a sign-extended number.
  for (unsigned char ch : text) {
    if (ch > ' ' && ch < 0x7F && ch != '%') {
      out += char(ch);
      continue;
    }
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", ch);
    out += escaped;
  }
  return out;
}
std::string from_word(const std::string& w) {
  std::string out;
  // Just the first quote is dropped, so a text that itself begins with a quote keeps it.
  for (size_t i = w.rfind('\'', 0) == 0 ? 1 : 0; i < w.size(); ++i) {
    // A '%' without two characters after it, as at a cut end, is kept as it stands.
    if (w[i] == '%' && i + 2 < w.size()) {
      out += char(std::strtol(w.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += w[i];
    }
  }
  return out;
}

void encode_stamp(std::ostream& out, const FileStamp& s) { out << s.exists << " " << s.size << " " << s.mtime_ns; }
// Reads in the order encode_stamp writes: existence as 0 or 1, size, then time.
FileStamp decode_stamp(std::istream& in) {
  FileStamp s;
  in >> s.exists >> s.size >> s.mtime_ns;
  return s;
}

// Every field of the layouts, each layout a line and its parts a line each.
void encode_layouts(std::ostream& out, const std::vector<Layout>& designs) {
  // The parts name no layout: they belong to the latest "layout" line above them, so each layout's
  // parts must be written before the next layout starts.
  for (const Layout& l : designs) {
    out << "layout " << l.window << " " << l.width << " " << l.height << " " << l.background << " "
        << l.background_image_line << " " << word(l.file) << " " << word(l.name) << " " << word(l.background_image)
        << "\n";
    for (const auto& g : l.gauges)
      out << "layout-gauge " << g.line << " " << g.x << " " << g.y << " " << g.width << " " << g.height << " "
          << int(g.bezel) << " " << word(g.module) << " " << word(g.name) << " " << word(g.design_at) << "\n";
    for (const auto& t : l.labels)
      out << "layout-label " << t.line << " " << t.x << " " << t.y << " " << t.width << " " << t.height << " "
          << t.colour << " " << word(t.text) << "\n";
    for (const auto& p : l.plates)
      out << "layout-plate " << p.line << " " << p.x << " " << p.y << " " << p.width << " " << p.height << " "
          << p.round << "\n";
    for (const auto& t : l.tokens) out << "layout-set " << t.line << " " << t.token << " " << exact(t.value) << "\n";
  }
  // Last: the layouts are whole only when this line made it into the snapshot.
  out << "layouts " << designs.size() << "\n";
}

// True when `key` was a line of a layout.
bool decode_layout_line(const std::string& key, std::istream& words, Carry& c) {
  // The quote written by word() makes each text exactly one >> read, even an empty one.
  auto text = [&] {
    std::string w;
    words >> w;
    return from_word(w);
  };
  if (key == "layout") {
    Layout& l = c.designs.emplace_back();
    words >> l.window >> l.width >> l.height >> l.background >> l.background_image_line;
    l.file = text();
    l.name = text();
    l.background_image = text();
    return true;
  }
  if (key == "layouts") {
    size_t n = 0;
    words >> n;
    // Compares the count written with the layouts decoded so far: if three were written and the
    // text was cut in the second, this line is absent and has_designs stays false. A count of 0
    // with no layouts also counts as complete.
    c.has_designs = n == c.designs.size();
    return true;
  }
  if (key.rfind("layout-", 0) != 0) return false;
  // Reported as handled, but dropped, since back() on an empty vector is undefined.
  if (c.designs.empty()) return true;  // a part without its layout
  Layout& l = c.designs.back();
  if (key == "layout-gauge") {
    host::panel::GaugePlacement& g = l.gauges.emplace_back();
    int bezel = 0;
    words >> g.line >> g.x >> g.y >> g.width >> g.height >> bezel;
    // The number is the enum's integer value as encode_layouts cast it, so 1 and 2 here must stay
    // in step with Bezel; other numbers become None.
    g.bezel = bezel == 1 ? host::panel::Bezel::Round : bezel == 2 ? host::panel::Bezel::Square : host::panel::Bezel::None;
    g.module = text();
    g.name = text();
    g.design_at = text();
  } else if (key == "layout-label") {
    host::panel::Label& t = l.labels.emplace_back();
    words >> t.line >> t.x >> t.y >> t.width >> t.height >> t.colour;
    t.text = text();
  } else if (key == "layout-plate") {
    host::panel::Plate& p = l.plates.emplace_back();
    words >> p.line >> p.x >> p.y >> p.width >> p.height >> p.round;
  } else if (key == "layout-set") {
    host::panel::TokenSetting& t = l.tokens.emplace_back();
    std::string v;
    words >> t.line >> t.token >> v;
    t.value = from_exact(v);
  }
  return true;
}

}  // namespace

// What names the gauges first, the values last: a snapshot too long for its
// record is cut at the end.
std::string encode_carry(const Carry& c) {
  std::ostringstream out;
  out << "panel " << c.panel_file << "\n";
  out << "copies " << c.copies << "\n";
  out << "commands " << c.commands_read << "\n";
  // With no path the other recording fields are left out too, and decode to their defaults.
  if (!c.recording.path.empty()) {
    out << "recording " << c.recording.pending << " " << c.recording.path << "\n";
    // Escaped so that a line with spaces or control bytes stays a single word on a single snapshot
    // line.
    for (const auto& line : c.recording.lines) out << "recording-line " << word(line) << "\n";
    if (!c.recording.doing.empty()) out << "recording-doing " << c.recording.doing << "\n";
  }
  out << "started " << c.started << "\nnight " << c.night << "\nrate " << exact(c.fps) << " " << c.paused << "\n";
  out << "frames " << c.frames << "\n";
  // The line's presence is the flag: decoding it sets has_view, and without it zoom and pan keep
  // their defaults.
  if (c.has_view) out << "view " << exact(c.zoom) << " " << exact(c.pan_x) << " " << exact(c.pan_y) << "\n";
  out << "window " << c.window << "\n";
  if (c.window_w > 0)
    out << "window-place " << c.window_x << " " << c.window_y << " " << c.window_w << " " << c.window_h << "\n";
  for (const auto& d : c.dead) out << "dead " << d << "\n";
  // The name goes before the file, though the map is keyed by file: the name is read as one word
  // and the file takes the rest of the line, so the path may hold spaces.
  for (const auto& [file, name] : c.loaded) out << "loaded " << name << " " << file << "\n";
  for (const auto& [name, file] : c.originals) out << "original " << name << " " << file << "\n";
  for (const auto& [name, copy] : c.running) out << "running " << name << " " << copy << "\n";
  for (const auto& name : c.refused) out << "refused " << name << "\n";
  for (const auto& [name, stamp] : c.stamps) {
    out << "stamp " << name << " ";
    encode_stamp(out, stamp);
    out << "\n";
  }
  if (c.panel_stamp) {
    out << "panel-stamp ";
    encode_stamp(out, *c.panel_stamp);
    out << "\n";
  }
  for (const auto& [name, size] : c.sizes) out << "size " << name << " " << size.first << " " << size.second << "\n";
  encode_layouts(out, c.designs);
  // A window whose set is empty writes no line, so it has no entry after decoding.
  for (const auto& [w, keys] : c.failures)
    for (uint32_t k : keys) out << "fail " << w << " " << k << "\n";
  for (const auto& [t, v] : c.pins) out << "pin " << t << " " << exact(v) << "\n";
  for (const auto& [w, tokens] : c.tokens)
    for (const auto& [t, v] : tokens) out << "token " << w << " " << t << " " << exact(v) << "\n";
  return out.str();
}

Carry decode_carry(const std::string& text) {
  Carry c;
  std::istringstream in(text);
  std::string line;
  // Keys that match nothing are passed over, and a missing line leaves its field at the default
  // from Carry.
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    auto rest = [&] {
      std::string r;
      std::getline(words, r);
      // Reading the key stops at the space after it; one space is removed and no more, so spaces
      // inside or at the start of a path survive.
      if (!r.empty() && r[0] == ' ') r.erase(0, 1);
      return r;
    };
    if (decode_layout_line(key, words, c)) continue;
    if (key == "panel") c.panel_file = rest();
    else if (key == "copies") c.copies = rest();
    else if (key == "commands") words >> c.commands_read;
    else if (key == "recording") {
      words >> c.recording.pending;
      c.recording.path = rest();
    } else if (key == "recording-line") {
      std::string w;
      words >> w;
      c.recording.lines.push_back(from_word(w));
    } else if (key == "recording-doing") {
      c.recording.doing = rest();
    }
    else if (key == "started") words >> c.started;
    else if (key == "frames") words >> c.frames;
    else if (key == "night") words >> c.night;
    else if (key == "rate") {
      std::string f;
      words >> f >> c.paused;
      c.fps = from_exact(f);
    } else if (key == "view") {
      std::string z, x, y;
      words >> z >> x >> y;
      c.zoom = from_exact(z), c.pan_x = from_exact(x), c.pan_y = from_exact(y);
      c.has_view = true;
    } else if (key == "window") {
      words >> c.window;
    } else if (key == "window-place") {
      int x = 0, y = 0, w = 0, h = 0;
      // Read into locals first, so a line with fewer than four numbers, or with an empty size,
      // leaves the whole place unknown instead of half set.
      if (words >> x >> y >> w >> h && w > 0 && h > 0) c.window_x = x, c.window_y = y, c.window_w = w, c.window_h = h;
    } else if (key == "token") {
      size_t w = 0;
      uint32_t t = 0;
      std::string v;
      words >> w >> t >> v;
      // The window number is the outer key, and its map is made by the first token line that names
      // it.
      c.tokens[w][t] = from_exact(v);
    } else if (key == "pin") {
      uint32_t t = 0;
      std::string v;
      words >> t >> v;
      c.pins[t] = from_exact(v);
    } else if (key == "fail") {
      size_t w = 0;
      uint32_t k = 0;
      words >> w >> k;
      c.failures[w].insert(k);
    } else if (key == "dead") c.dead.insert(rest());
    else if (key == "loaded") {
      std::string name;
      words >> name;
      // The name has to be read before rest() takes what remains of the line.
      c.loaded[rest()] = name;
    } else if (key == "original") {
      std::string name;
      words >> name;
      c.originals[name] = rest();
    } else if (key == "running") {
      std::string name;
      words >> name;
      c.running[name] = rest();
    } else if (key == "refused") {
      c.refused.insert(rest());
    } else if (key == "stamp") {
      std::string name;
      words >> name;
      c.stamps[name] = decode_stamp(words);
    } else if (key == "panel-stamp") {
      // Assigning the optional marks the panel file as having been taken; without this line it
      // stays empty.
      c.panel_stamp = decode_stamp(words);
    } else if (key == "size") {
      std::string name;
      int w = 0, h = 0;
      words >> name >> w >> h;
      c.sizes[name] = {w, h};
    }
  }
  return c;
}

}  // namespace viewer
