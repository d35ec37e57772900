// Panel layouts on arbitrary text: parsed, and what parses is placed with the
// shipped modules, so that every gauge's shown size is checked against the
// placement rules: a width and height as given; a width alone with the height
// at the root bitmap's aspect; nothing, the module's design width. Each placed
// gauge lies wholly on the panel, and a frame draws it at that size. A layout
// is taken or refused with a PanelError, never a crash.
//
// Modules are the build's, by bare name; a path, or a name the build has no
// module of, is refused as a missing module is. At exit it prints how the
// inputs went.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "host/module.h"
#include "host/panel/layout.h"
#include "host/panel/panel.h"

namespace {

namespace fs = std::filesystem;
using host::panel::PanelError;

// The shown size a placement gives a module, by the rules above.
void expected_size(const host::panel::GaugePlacement& p, const host::Module& module, int& width, int& height) {
  raster::IndexedBitmap root;
  std::string error;
  const ElementHeader* element = *module.gauge()->element_list;
  const uint32_t design = module.gauge()->design_width;
  if (!module.bitmap(element->bitmap, root, error)) std::abort();  // every shipped root has its bitmap
  width = p.width > 0 ? p.width : design >= 1 && design <= uint32_t(host::panel::kMaxPanelSide) ? int(design) : root.width;
  height = p.height > 0 ? p.height : std::max(1, int(std::lround(double(width) * root.height / root.width)));
}

// How the inputs went, printed when the fuzzer ends.
struct Tally {
  unsigned long long malformed = 0, refused = 0, placed = 0, gauges = 0, drawn = 0;
  ~Tally() {
    std::fprintf(stderr,
                 "panel inputs: %llu malformed, %llu refused once placed, %llu placed (%llu gauges checked), "
                 "%llu of them drawn\n",
                 malformed, refused, placed, gauges, drawn);
  }
};
Tally tally;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  host::panel::Layout layout;
  try {
    layout = host::panel::parse_layout(text, "fuzz.panel");
  } catch (const PanelError&) {
    ++tally.malformed;
    return 0;
  }
  // What parses is within the panel and the limits.
  if (layout.width < 1 || layout.height < 1 || layout.width > host::panel::kMaxPanelSide ||
      layout.height > host::panel::kMaxPanelSide || layout.gauges.size() > size_t(host::panel::kMaxGauges))
    std::abort();
  for (const host::panel::GaugePlacement& g : layout.gauges)
    if (g.name.empty() || g.x >= layout.width || g.y >= layout.height ||
        (g.height > 0 && (g.x + g.width > layout.width || g.y + g.height > layout.height)))
      std::abort();

  const host::panel::Layout placed_layout = layout;
  host::panel::PanelOptions options;
  options.resolve = [&](const std::string& module) {
    fs::path path = fs::path(GAUGESET_MODULE_DIR) / (module + ".so");
    std::error_code ec;
    if (module.find('/') != std::string::npos || module.find('.') != std::string::npos ||
        !fs::is_regular_file(path, ec))
      throw PanelError("fuzz.panel: no module " + module + " in the build");
    return path.string();
  };
  try {
    host::panel::Panel panel(std::move(layout), std::move(options));
    if (panel.gauges().size() != placed_layout.gauges.size()) std::abort();
    ++tally.placed;
    tally.gauges += panel.gauges().size();
    for (size_t i = 0; i < panel.gauges().size(); ++i) {
      const host::panel::PlacedGauge& g = panel.gauges()[i];
      const host::panel::GaugePlacement& p = placed_layout.gauges[i];
      int width = 0, height = 0;
      expected_size(p, *panel.host().modules()[i], width, height);
      if (g.width != width || g.height != height) std::abort();
      if (g.gauge->shown_width() != width || g.gauge->shown_height() != height) std::abort();
      if (g.x != p.x || g.y != p.y || g.x + g.width > placed_layout.width || g.y + g.height > placed_layout.height)
        std::abort();  // every placed gauge lies wholly on the panel
    }
    // One frame on a panel of modest size: every gauge drawn at its shown size.
    if (int64_t(placed_layout.width) * placed_layout.height <= (1 << 20)) {
      panel.frame();
      for (const host::panel::PlacedGauge& g : panel.gauges())
        if (g.gauge->picture().width != g.width || g.gauge->picture().height != g.height) std::abort();
      const raster::Image& picture = panel.compose();
      if (picture.width != placed_layout.width || picture.height != placed_layout.height) std::abort();
      ++tally.drawn;
    }
  } catch (const PanelError&) {
    ++tally.refused;
  }
  return 0;
}
