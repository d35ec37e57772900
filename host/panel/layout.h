// A panel layout file: the panel's name, size and background, the gauges placed
// on it, panel decorations (bezels, plates, lettering) and the token values it
// starts with. panels/README.md describes the format.
//
//   host::panel::Layout layout = host::panel::read_layout("panels/default.panel");
//
// Parsing checks everything that does not need a module: syntax, numbers and
// their ranges (host/scenario/numbers.h), a module placed twice, decorations
// and gauges of a given width and height within the panel. A gauge whose height
// follows its root bitmap's aspect is checked by the Panel that places it. Every
// error names the file and line; input is bounded and never trusted.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace host::panel {

class PanelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;  // "FILE:LINE: what is wrong"
};

enum class Bezel { None, Round, Square };

struct GaugePlacement {
  int line = 0;
  std::string module;  // as written: a bare name or a path
  std::string name;    // the module's name: the file name without folder and extension
  int x = 0, y = 0;
  int width = 0, height = 0;  // 0: the module's design width; height 0: follows the aspect
  Bezel bezel = Bezel::None;
  std::string design_at;  // a panel.cfg's "X,Y" in design units, when they are not the pixels
};

struct Label {
  int line = 0;
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;  // text fitted and centred in this box
  uint32_t colour = 0xE6E6DC;               // 0xRRGGBB
};

struct Plate {
  int line = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool round = false;  // a round bezel in the box instead of a square plate
};

struct TokenSetting {
  int line = 0;
  uint32_t token = 0;
  double value = 0;
};

struct Layout {
  std::string file;            // the file it was read from, for messages
  std::string name;
  int window = 0;              // a panel.cfg window's number (NN of [WindowNN]); 0 for a layout file
  int width = 0, height = 0;
  uint32_t background = 0x37414D;  // 0xRRGGBB
  std::string background_image;    // PNG, as written (relative to the file's folder)
  int background_image_line = 0;
  std::vector<GaugePlacement> gauges;
  std::vector<Label> labels;
  std::vector<Plate> plates;
  std::vector<TokenSetting> tokens;

  // "FILE:LINE: " for messages about a line.
  std::string where(int line) const;
  // The background picture's file: `background_image` found beside `file`.
  std::string background_image_file() const;
};

// Limits that keep a file, and what it makes the host do, bounded.
inline constexpr size_t kMaxFileBytes = 1 << 20;
inline constexpr size_t kMaxLineLength = 1000;
inline constexpr int kMaxPanelSide = 16384;
inline constexpr int kMaxGauges = 1024;
inline constexpr int kMaxDecorations = 512;  // labels and plates together
inline constexpr int kMaxTokens = 1024;

// Parses layout text; `file` names it in messages. A UTF-8 byte order mark at
// its start is skipped. Throws PanelError.
Layout parse_layout(std::string_view text, const std::string& file);
// Reads and parses a file. Throws PanelError (also when it cannot be read or is
// not a regular file, host/read_file.h).
Layout read_layout(const std::string& path);

// What is wrong with a line of a layout file or panel.cfg that holds a control
// character other than the tab (and a CR line end): "unexpected control
// character 0x01", a Ctrl-Z said to stand only at the very end of the file;
// "" when it holds none.
std::string control_character_problem(std::string_view line);

// "TOKEN=VALUE" as a 'set' line takes it: VALUE a finite decimal number or a 0x
// hex whole number. False on anything else.
bool parse_token_setting(const std::string& text, uint32_t& token, double& value);

// "hydpress" for "hydpress", "../build/modules/hydpress.so" and "x/hydpress.gau".
std::string module_name(const std::string& module);

}  // namespace host::panel
