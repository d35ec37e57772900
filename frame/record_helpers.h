// Compile-time helpers that let a gauge's records read like their tables. Each
// returns a record value for a static definition; the records themselves stay
// writable data. consteval: a helper call that could not be worked out at
// compile time is an error, never a record filled in at load time.
#pragma once
#include "frame/records.h"

// ---- failure lists ----------------------------------------------------------
constexpr uint32_t kFailureFreeze = 0;  // the element keeps its last drawn state
constexpr uint32_t kFailureBlank = 2;   // the element is not drawn

consteval FailureRecord freeze_on_failure(uint32_t key) {
  return {.key = key, .action = kFailureFreeze};
}
consteval FailureRecord blank_on_failure(uint32_t key) {
  return {.key = key, .action = kFailureBlank};
}
consteval FailureRecord end_of_failures() { return {}; }

// ---- mouse lists ------------------------------------------------------------
// The parent that opens a list, with the help text shown over the whole gauge
// (0 for none), and the two records that close it. None of them has a cursor.
consteval MouseRect mouse_parent(uint32_t help_id = 0) {
  return {.kind = kMouseParent, .cursor = -1, .help_id = help_id};
}
consteval MouseRect mouse_end() { return {.kind = kMouseEnd, .cursor = -1}; }
consteval MouseRect mouse_terminator() { return {.kind = kMouseTerminator, .cursor = -1}; }

// ---- string elements --------------------------------------------------------
// The text settings a gauge's readouts share; by default in the normal weight
// and the default character set, on one line centred in the box.
struct TextStyle {
  uint32_t text_colour;        // 0x00BBGGRR
  uint32_t background_colour;
  uint32_t highlight_colour;
  const char* font_face;       // Windows face name, at most 31 characters
  uint32_t char_count;
  uint32_t font_weight = 400;  // normal
  uint32_t char_set = 1;       // the default character set
  uint32_t draw_flags = 0x25;  // one line, centred across and down
};

// A string element: `element` gives the header's place, gauge, failures and
// flags, the sources, the callback and the box; the style gives the text
// settings. Every string element has no bitmap.
consteval StringElement string_element(const TextStyle& style, StringElement element) {
  element.header.kind = kElementString;
  element.header.bitmap = kNoBitmap;
  element.text_colour = style.text_colour;
  element.background_colour = style.background_colour;
  element.highlight_colour = style.highlight_colour;
  size_t n = 0;
  for (; style.font_face[n] != '\0'; ++n) element.font_face[n] = style.font_face[n];
  element.font_face[n] = '\0';  // past the array for a longer name: a compile error
  element.font_weight = style.font_weight;
  element.char_set = style.char_set;
  element.draw_flags = style.draw_flags;
  element.char_count = style.char_count;
  return element;
}
