// Strings (kind 2): one line of text. The host gives each string a buffer of
// exactly its character count plus one, calls the string callback with source
// 1's value, and draws the text centred in the box at one size fitted to a
// full readout of its character count.
#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "host/elements/element_ops.h"
#include "host/variables.h"
#include "host/watch.h"

namespace host {
namespace {

constexpr uint32_t kMaxChars = 4096;
constexpr size_t kGuardBytes = 16;
constexpr char kGuardByte = 0x5A;

StringElement& string_of(ElementHeader* e) { return *reinterpret_cast<StringElement*>(e); }
const StringElement& string_of(const ElementHeader* e) { return *reinterpret_cast<const StringElement*>(e); }

void load(LoadContext&, ElementState& s) {
  StringElement& el = string_of(s.element);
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
  for (ModuleVar& v : el.sources) variables.refresh(v);
  if (!el.callback || s.text_capacity == 0) return;
  el.text = s.text_buffer.data();
  {
    ModuleCall mark(s.module, "string callback of", s.path);
    hold(s.value, el.callback(el.sources[0].value.number));
  }
  char* text = s.text_buffer.data();
  s.text_unterminated = strnlen(text, s.text_capacity) == s.text_capacity;
  s.text_overrun = size_t(std::count_if(s.text_buffer.begin() + s.text_capacity, s.text_buffer.end(),
                                        [](char c) { return c != kGuardByte; }));
  std::fill(s.text_buffer.begin() + s.text_capacity, s.text_buffer.end(), kGuardByte);
  text[s.text_capacity - 1] = '\0';  // read no further than the buffer
  s.text.assign(text, strnlen(text, s.text_capacity));
}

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
  c.font.assign(el.font_face, strnlen(el.font_face, sizeof el.font_face));
  c.style.text_colour = el.text_colour;
  c.style.background_colour = el.background_colour;
  c.style.draw_background = !(e->image_flags & kImageTransparent);
  c.style.weight = int(std::min<uint32_t>(el.font_weight, 1000));
  // One size for the element, fitted to a full readout of its character count.
  c.size_sample.assign(std::min<uint32_t>(std::max<uint32_t>(el.char_count, 1), 64), '0');
}

void release(ElementHeader* e) { string_of(e).text = nullptr; }

void describe(const ElementHeader* e, nlohmann::json& j) {
  const StringElement& s = string_of(e);
  j["source"] = {{"token", s.sources[0].token}};
  j["box"] = {s.box_width, s.box_height};
  j["font"] = std::string(s.font_face, strnlen(s.font_face, sizeof s.font_face));
  j["chars"] = s.char_count;
  j["text_colour"] = hex_text(s.text_colour);
  j["background_colour"] = hex_text(s.background_colour);
}

}  // namespace

const ElementOps string_element_ops = {.name = "string",
                                       .load = load,
                                       .bind = bind,
                                       .update = update,
                                       .plot = plot,
                                       .release = release,
                                       .describe = describe};

}  // namespace host
