// One table of operations per element kind, in the manner of a driver's
// operations record: each kind fills one in its own file, and the gauge looks
// it up by the element's kind. The tree walk, ordering, failures and freezing
// stay with the gauge (host/gauge.cpp); a kind only says how its own record is
// loaded, bound, updated, plotted and described.
//
//   load      at element_list_install: the host-owned fields the module reads
//             (an ImageInfo, a text buffer, calibration degrees) and the images
//             the renderer is to prepare
//   bind      at element_list_initialize: the element's sources to their tokens
//   update    at element_list_update: sources refreshed, callbacks called, the
//             values held (a NaN or infinity keeps the last good value)
//   plot      at element_list_plot: what to draw from the values the gauge
//             hands over (the latest, or the frozen ones under a failure)
//   inputs    what plot reads, raw: equal inputs make the same command, so
//             the gauge plots only where they changed
//   release   at element_list_kill: the host fields load set, back to 0
//   describe  for `info`: the kind's own fields as JSON
#pragma once
#include <bit>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>
#include <nlohmann/json_fwd.hpp>

#include "frame/records.h"
#include "host/elements/element_state.h"
#include "host/variables.h"

namespace host {

// What load may ask of the gauge it is installed in.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  // Adds an image of bitmap `id` to the state: at the shown size (scaled by the
  // gauge's placement) or at the bitmap's own size. Records the design size of
  // the first image. Returns the slot's index; a missing bitmap gives an empty slot.
  virtual int add_image(ElementState& state, uint32_t id, bool transparent, bool scaled) = 0;
  virtual void problem(const std::string& message) = 0;
};

struct PlotContext {
  float brightness = 1.0f;  // night lighting for this element
};

struct ElementOps {
  const char* name;
  void (*load)(LoadContext& context, ElementState& state);
  void (*bind)(const VariableStore& variables, ElementHeader* element);
  void (*update)(const VariableStore& variables, ElementState& state);
  // Fills state.command (every field its kind uses) from the values shown;
  // leaves its op None when they cannot be drawn (a NaN angle, a missing bitmap).
  void (*plot)(const PlotContext& context, const ShownValues& shown, ElementState& state);
  // Whether plot's inputs are those kept in state.plotted, and keeping them
  // there: everything plot reads but the element's fixed state (its images,
  // scale factors, calibration angles) and, for kinds with `plots_text`, the
  // text, which plot copies into the command. Made by plot_inputs_ops below.
  bool (*same_inputs)(const PlotContext& context, const ShownValues& shown, const ElementState& state);
  void (*keep_inputs)(const PlotContext& context, const ShownValues& shown, ElementState& state);
  bool plots_text;
  void (*release)(ElementHeader* element);
  void (*describe)(const ElementHeader* element, nlohmann::json& out);
};

// For kinds whose record holds no host field that needs giving back.
inline void release_nothing(ElementHeader*) {}

// A kind lists its plot inputs once, in one function template
//   template <class In> static bool list(const PlotContext&, const ShownValues&,
//                                        const ElementState&, In& in)
// of a struct of its own, adding each value with in.add() and returning false
// when they do not fit (in.room(n)); the two operations are made from it.
template <class Self>
class InputList {
 public:
  void add(double v) { self().word(std::bit_cast<uint64_t>(v)); }
  void add(float v) { self().word(std::bit_cast<uint32_t>(v)); }
  void add(int32_t a, int32_t b) { self().word(uint64_t(uint32_t(a)) << 32 | uint32_t(b)); }
  void add(uint32_t a, uint32_t b) { self().word(uint64_t(a) << 32 | b); }
  void add(const void* p) { self().word(uint64_t(reinterpret_cast<uintptr_t>(p))); }
  void add_bytes(const char (&bytes)[32]) {
    for (size_t i = 0; i < 32; i += 8) {
      uint64_t w;
      std::memcpy(&w, bytes + i, sizeof w);
      self().word(w);
    }
  }
  bool room(size_t words) const { return PlotInputs::kWords - at_ >= words; }

 protected:
  size_t at_ = 0;

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

// Compares the inputs with those kept, word by word, without a branch per word.
class SameInputs : public InputList<SameInputs> {
 public:
  explicit SameInputs(const PlotInputs& kept) : kept_(kept) {}
  void word(uint64_t w) { differ_ |= kept_.words[at_++] ^ w; }
  bool same() const { return kept_.count != 0 && at_ == kept_.count && differ_ == 0; }

 private:
  const PlotInputs& kept_;
  uint64_t differ_ = 0;
};

class KeepInputs : public InputList<KeepInputs> {
 public:
  explicit KeepInputs(PlotInputs& kept) : kept_(kept) {}
  void word(uint64_t w) { kept_.words[at_++] = w; }
  void done(bool listed) { kept_.count = listed ? uint32_t(at_) : 0; }

 private:
  PlotInputs& kept_;
};

template <class Kind>
bool same_plot_inputs(const PlotContext& context, const ShownValues& shown, const ElementState& state) {
  if (state.plotted.count == 0) return false;
  SameInputs in(state.plotted);
  return Kind::list(context, shown, state, in) && in.same();
}
template <class Kind>
void keep_plot_inputs(const PlotContext& context, const ShownValues& shown, ElementState& state) {
  KeepInputs in(state.plotted);
  in.done(Kind::list(context, shown, state, in));
}

// The operations of a kind; null for a kind the host does not know.
const ElementOps* element_ops(uint32_t kind);

// The operations records, one per file.
extern const ElementOps static_element_ops;
extern const ElementOps needle_element_ops;
extern const ElementOps string_element_ops;
extern const ElementOps slider_element_ops;
extern const ElementOps icon_element_ops;
extern const ElementOps sprite_element_ops;

// Shared by the kinds: a source's value through its callback, if any.
double call_value_callback(const ElementState& state, ModuleVar& var, ValueCallback callback);
inline double source_value(const VariableStore& variables, const ElementState& state, ModuleVar& var,
                           ValueCallback callback) {
  variables.refresh(var);
  return callback ? call_value_callback(state, var, callback) : var.value.number;
}
// Keeps `value` in `slot` when finite.
inline void hold(double& slot, double value) {
  if (std::isfinite(value)) slot = value;
}
// A design-pixel value at the shown scale, rounded and clamped, 0 for non-finite.
int to_pixel(double v);
constexpr double kPixelLimit = 1e6;  // offsets beyond this are clamped before conversion
// JSON helpers for describe.
std::string hex_text(uint32_t v);

}  // namespace host
