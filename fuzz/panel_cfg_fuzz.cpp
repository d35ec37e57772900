// The panel.cfg parser on arbitrary text: a configuration or a PanelError, never
// a crash or another exception. Nothing is loaded.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/panel/panel_cfg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    host::panel::PanelConfig config = host::panel::parse_panel_cfg(text, "fuzz.cfg");
    // What parses has windows, each with its bitmap and gauges, within the limits.
    if (config.windows.empty() || config.windows.size() > size_t(host::panel::kMaxWindows)) std::abort();
    for (const host::panel::CfgWindow& w : config.windows) {
      if (w.file.empty() || w.gauges.empty() || w.gauges.size() > size_t(host::panel::kMaxGauges)) std::abort();
      for (const host::panel::CfgGauge& g : w.gauges)
        if (g.module.empty() || g.gauge.empty() || g.x < 0 || g.y < 0 || g.width < 0 || g.height < 0) std::abort();
    }
  } catch (const host::panel::PanelError&) {
  }
  return 0;
}
