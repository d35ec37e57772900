// The host's state for one element, kept from install to kill, and the
// drawing it asks of the renderer at each plot.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/records.h"
#include "host/raster/raster.h"

namespace host {

// An image the renderer prepares for an element at install.
struct ImageSlot {
  uint32_t bitmap = 0;
  bool transparent = false;
  bool resample = false;  // resampled from the bitmap to width x height
  int width = 0, height = 0;  // as prepared; 0 x 0 when the module lacks the bitmap
};

// One drawing operation, in gauge pixels at the shown size: its geometry (all
// of it for every kind but text), then the text parts. A plot sets the
// geometry whole and, for text, the parts in place, so the strings keep their
// buffers from frame to frame.
struct DrawGeometry {
  enum class Op { None, Blit, Rotated, Sprite, Text };
  Op op = Op::None;
  int image = 0;        // Blit, Rotated: the slot drawn; Sprite: the texture (the mask follows)
  int x = 0, y = 0;     // Blit: top-left; Sprite: the mask's top-left; Text: the box's
  int w = 0, h = 0;     // Text: the box
  // Rotated: the image's pivot (its own pixels) lands on `at`, turned clockwise
  // by `degrees`, then stretched by (stretch_x, stretch_y) when those differ.
  // Sprite: the texture's centre on `at`, reduced by (scale_x, scale_y),
  // turned counter-clockwise by `degrees`.
  double pivot_x = 0, pivot_y = 0, at_x = 0, at_y = 0, degrees = 0;
  double scale_x = 1, scale_y = 1;
  double stretch_x = 1, stretch_y = 1;
  float brightness = 1.0f;
};

struct DrawCommand : DrawGeometry {
  DrawGeometry& geometry() { return *this; }
  std::string text;
  std::string font;         // Text: the record's Windows face name, mapped by the renderer
  raster::TextStyle style;  // Text: colours, background and weight
  std::string size_sample;  // Text: the text the size is fitted to
};

// What a plot read, raw: the values shown, the record's fields its kind reads
// and the brightness, as words (host/elements/element_ops.h lists them). A plot
// whose inputs equal the latest one's makes the same command, so it is not made
// again. Bit patterns are compared: a NaN equals itself, -0 and +0 differ (a
// plot made again for nothing).
struct PlotInputs {
  static constexpr size_t kWords = 16;
  uint64_t words[kWords]{};
  uint32_t count = 0;  // 0: none kept (the next plot is made)
};

// The values an element shows: the latest, or those frozen by a failure.
struct ShownValues {
  double value = 0, x = 0, y = 0, rotation = 0;
  std::string text;
};

struct ElementOps;

struct ElementState {
  ElementHeader* element = nullptr;
  // The operations of the element's kind as installed: the record is read as
  // that kind until kill, whatever the module later writes into its kind field.
  const ElementOps* ops = nullptr;
  int depth = 0;
  std::string path;               // as scenarios name it: "root", "root/0/1"
  std::string module;             // the module file, for the marks of callback calls
  std::vector<ImageSlot> images;  // one, an icon's frames, or texture + mask
  ImageInfo info{};               // attached to static elements
  double sx = 1, sy = 1;          // shown / design scale factors
  bool stretched = false;         // shown at another aspect than the root bitmap's
  // Values from the latest update (last good values when a callback gave NaN).
  double value = 0, x_value = 0, y_value = 0, rotation = 0;
  // Strings: the buffer handed to the module holds text_capacity bytes (the
  // character count plus one), then guard bytes that catch a callback writing
  // past its end.
  std::vector<char> text_buffer;
  size_t text_capacity = 0;
  bool text_unterminated = false;  // the latest callback left no NUL within the capacity
  size_t text_overrun = 0;         // guard bytes the latest callback overwrote
  std::string text;
  int bitmap_width = 0, bitmap_height = 0;  // design size of images[0]
  // Calibration angles (degrees clockwise from the drawn direction), unwrapped.
  std::vector<double> calibration_angles;
  // What was drawn last, for failures with action 0 (freeze).
  bool has_frozen = false;
  ShownValues frozen;
  bool drawn = false;
  DrawCommand command;  // what the latest plot asked for (Op::None: nothing)
  // Moves on whenever `command` is made again: a painter compares the commands
  // of the elements whose serial moved, and no others.
  uint64_t command_serial = 0;
  PlotInputs plotted;   // the inputs `command` was made from (count 0: none)
};

}  // namespace host
