// How the runner writes values, events and element states, in the log and
// in the messages of expectations.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "host/scenario/runner.h"

namespace scenario::detail {


// The shortest text that reads back as the same double, so that values a last
// bit apart print apart.
std::string format_number(double v) {
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string format_events(const std::vector<host::KeyEvent>& events, size_t from) {
  if (from >= events.size()) return "none";
  std::string s;
  for (size_t i = from; i < events.size(); ++i) {
    if (!s.empty()) s += ' ';
    s += std::to_string(events[i].id) + "=" + std::to_string(events[i].value);
  }
  return s;
}

std::string format_patterns(const std::vector<EventPattern>& events) {
  std::string s;
  for (const EventPattern& e : events) {
    if (!s.empty()) s += ' ';
    s += std::to_string(e.id);
    if (e.value) s += "=" + std::to_string(*e.value);
  }
  return s;
}

std::string hex(uint32_t v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

// Exact and the same on every target: the shortest text that reads back as v.
std::string exact(double v) {
  if (std::isnan(v)) return "nan";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

namespace {
void append_escaped(std::string& s, unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", c);
  s += buf;
}
}  // namespace

// A gauge's text is the module's bytes, in whatever code page it writes:
// every byte that is no printable ASCII character is written as \xNN.
std::string quoted(const std::string& text) {
  std::string s = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
      s += char(c);
    else
      append_escaped(s, c);
  }
  return s + "\"";
}


// What an element shows, as one log entry.
std::string describe_state(const host::ElementView& v) {
  const ElementHeader* e = v.element;
  std::string s;
  switch (e->kind) {
    case kElementStatic: s = "static"; break;
    case kElementNeedle: s = "needle value=" + exact(v.value); break;
    case kElementIcon: s = "icon value=" + exact(v.value); break;
    case kElementString: s = "string value=" + exact(v.value) + " text=" + quoted(v.text); break;
    case kElementSlider: s = "slider x=" + exact(v.x_value) + " y=" + exact(v.y_value); break;
    case kElementSprite:
      s = "sprite x=" + exact(v.x_value) + " y=" + exact(v.y_value) + " rotation=" + exact(v.rotation);
      break;
    default: s = "kind " + std::to_string(e->kind); break;
  }
  return s + " flags=" + hex(e->image_flags, 1) + (v.drawn ? " drawn" : " not drawn");
}

const char* field_name(Field f) {
  switch (f) {
    case Field::X: return "x";
    case Field::Y: return "y";
    case Field::Rotation: return "rotation";
    default: return "value";
  }
}

}  // namespace scenario::detail

namespace scenario {

std::string visible(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\t') || c == 0x7F)
      detail::append_escaped(s, c);
    else
      s += char(c);
  }
  return s;
}

}  // namespace scenario
