// Strings (kind 2): one line of text. The host gives each string a buffer of
// exactly its character count plus one, calls the string callback with source
// 1's value, and draws the text centred in the box at one size fitted to a
// full readout of its character count.
#include <algorithm>
#include <array>
#include <cstring>
#include <nlohmann/json.hpp>

#include "host/elements/element_ops.h"
#include "host/variables.h"
#include "host/watch.h"

namespace host {
namespace {

// Lets a module's callback write text into memory the host owns, then takes a checked copy for
// drawing. load sizes the buffer and puts guard bytes behind it; update refreshes the sources,
// runs the callback, inspects the guard and brings s.text up to date. plot draws the text in
// ShownValues and never reads the buffer. The record only borrows a pointer into ElementState, so
// release must clear it.
constexpr uint32_t kMaxChars = 4096;
constexpr size_t kGuardBytes = 16;
constexpr char kGuardByte = 0x5A;
constexpr std::array<char, kGuardBytes> kGuard = [] {
  std::array<char, kGuardBytes> bytes{};
  bytes.fill(kGuardByte);
  return bytes;
}();

StringElement& string_of(ElementHeader* e) { return *reinterpret_cast<StringElement*>(e); }
const StringElement& string_of(const ElementHeader* e) { return *reinterpret_cast<const StringElement*>(e); }

void load(LoadContext&, ElementState& s) {
  StringElement& el = string_of(s.element);
  // The cap comes before the plus one, so the largest count cannot wrap to 0. A count of 8 gives a
  // capacity of 9 and a buffer of 25 bytes.
  s.text_capacity = std::min(el.char_count, kMaxChars) + 1;
  s.text_buffer.assign(s.text_capacity + kGuardBytes, kGuardByte);
  std::fill_n(s.text_buffer.begin(), s.text_capacity, '\0');
  el.text = s.text_buffer.data();
}

void bind(const VariableStore& variables, ElementHeader* e) {
  for (ModuleVar& v : string_of(e).sources) variables.bind(v);
}

void update(const VariableStore& variables, ElementState& s) {
  StringElement& el = string_of(s.element);
  // All sources are refreshed before the call, since the callback may read more of the record than
  // the one value it is passed.
  for (ModuleVar& v : el.sources) variables.refresh(v);
  if (!el.callback || s.text_capacity == 0) return;
  // Set again before each call, in case the module has changed the pointer since load.
  el.text = s.text_buffer.data();
  {
    // The braces end the mark as soon as the callback returns, so the checks below run outside it.
    ModuleCall mark(s.module, "string callback of", s.path);
    hold(s.value, el.callback(el.sources[0].value.number));
  }
  char* text = s.text_buffer.data();
  // Measured before the closing NUL is written below, which would hide a missing one. Twelve
  // characters and no NUL in a capacity of 9 give length 9, unterminated, and an overrun of 3 if
  // none of the extra bytes equals the guard value.
  const size_t length = strnlen(text, s.text_capacity);
  s.text_unterminated = length == s.text_capacity;
  char* guard = text + s.text_capacity;
  if (std::memcmp(guard, kGuard.data(), kGuardBytes) != 0) {
    s.text_overrun = size_t(std::count_if(guard, guard + kGuardBytes, [](char c) { return c != kGuardByte; }));
    // Restored so that the next call is judged on its own writes alone.
    std::memcpy(guard, kGuard.data(), kGuardBytes);
  } else {
    s.text_overrun = 0;
  }
  text[s.text_capacity - 1] = '\0';  // read no further than the buffer
  // An unterminated text loses its last character to the NUL just written: length 9 in a capacity
  // of 9 shows 8.
  const size_t shown = std::min(length, s.text_capacity - 1);
  // The text kept where it is the same: no copy frame after frame.
  if (s.text.size() != shown || std::memcmp(s.text.data(), text, shown) != 0) s.text.assign(text, shown);
}

// The size sample is a row of zeros as long as the character count, kept within 1 to 64: a count
// of 0 gives one zero, 5 gives five and 100 gives 64. The fitted size therefore does not jump as
// the text grows or shrinks.
void plot(const PlotContext& context, const ShownValues& shown, ElementState& s) {
  const ElementHeader* e = s.element;
  const StringElement& el = string_of(e);
  DrawCommand& c = s.command;
  c.geometry() = {.op = DrawCommand::Op::Text,
                  .x = to_pixel(e->position.x * s.sx),
                  .y = to_pixel(e->position.y * s.sy),
                  .w = to_pixel(el.box_width * s.sx),
                  .h = to_pixel(el.box_height * s.sy),
                  .brightness = context.brightness};
  c.text = shown.text;
  // A face name that fills the whole field has no NUL, so the field's size bounds the read.
  c.font.assign(el.font_face, strnlen(el.font_face, sizeof el.font_face));
  c.style.text_colour = el.text_colour;
  c.style.background_colour = el.background_colour;
  c.style.draw_background = !(e->image_flags & kImageTransparent);
  c.style.weight = int(std::min<uint32_t>(el.font_weight, 1000));
  // One size for the element, fitted to a full readout of its character count.
  c.size_sample.assign(std::min<uint32_t>(std::max<uint32_t>(el.char_count, 1), 64), '0');
}

// What plot reads.
struct Inputs {
  template <class In>
  static bool list(const PlotContext& context, const ShownValues&, const ElementState& s, In& in) {
    const ElementHeader* e = s.element;
    const StringElement& el = string_of(e);
    in.add(e->position.x, e->position.y);
    in.add(el.box_width, el.box_height);
    in.add(el.text_colour, el.background_colour);
    // Only the transparent bit is taken from the flags, as plot looks at no other.
    in.add(e->image_flags & kImageTransparent, el.font_weight);
    in.add(el.char_count, 0u);
    in.add_bytes(el.font_face);
    in.add(context.brightness);
    return true;
  }
};

// The buffer belongs to the host's state, so the record must not keep pointing at it after kill.
void release(ElementHeader* e) { string_of(e).text = nullptr; }

void describe(const ElementHeader* e, nlohmann::json& j) {
  const StringElement& s = string_of(e);
  j["source"] = {{"token", s.sources[0].token}};
  j["box"] = {s.box_width, s.box_height};
  j["font"] = std::string(s.font_face, strnlen(s.font_face, sizeof s.font_face));
  // The record's own count, which may be above the cap load applied.
  j["chars"] = s.char_count;
  j["text_colour"] = hex_text(s.text_colour);
  j["background_colour"] = hex_text(s.background_colour);
}

}  // namespace

// The text is not among the words Inputs lists; this table sets plots_text instead.
const ElementOps string_element_ops = {.name = "string",
                                       .load = load,
                                       .bind = bind,
                                       .update = update,
                                       .plot = plot,
                                       .same_inputs = same_plot_inputs<Inputs>,
                                       .keep_inputs = keep_plot_inputs<Inputs>,
                                       .plots_text = true,
                                       .release = release,
                                       .describe = describe};

}  // namespace host
