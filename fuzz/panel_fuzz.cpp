// The panel layout parser on arbitrary text: a layout or a PanelError, never a
// crash or another exception. Nothing is loaded.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/panel/layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    host::panel::Layout layout = host::panel::parse_layout(text, "fuzz.panel");
    // What parses is within the panel and the limits.
    if (layout.width < 1 || layout.height < 1 || layout.width > host::panel::kMaxPanelSide ||
        layout.height > host::panel::kMaxPanelSide || layout.gauges.size() > host::panel::kMaxGauges)
      std::abort();
    for (const host::panel::GaugePlacement& g : layout.gauges)
      if (g.name.empty() || g.x + g.width > layout.width || g.y + g.height > layout.height) std::abort();
  } catch (const host::panel::PanelError&) {
  }
  return 0;
}
