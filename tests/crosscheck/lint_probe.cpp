// gaugehost lint's reading of a module, printed the same way for both
// targets: the findings and the mouse list it found. lint.sh runs it over
// every .so natively and every .gau under wine and requires the same lines,
// and no finding.
//   lint_probe MODULE
#include <cstdio>
#include <string>

#include "host/host.h"
#include "host/lint.h"
#include "host/module.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lint_probe MODULE\n");
    return 2;
  }
  try {
    host::Module module(argv[1]);
    for (const host::lint::Finding& f : host::lint::check(module))
      std::printf("%s: %s [%s]\n", f.where.c_str(), f.message.c_str(), f.rule.c_str());
    for (const MouseRect* list : host::lint::mouse_lists(module)) {
      std::printf("mouse list: help 0x%X", unsigned(list[0].help_id));
      for (int i = 1; i < 256 && list[i].kind == kMouseChild; ++i) {
        const MouseRect& r = list[i];
        std::printf(" (%d,%d,%d,%d)", int(r.box.x), int(r.box.y), int(r.box.width), int(r.box.height));
        if (r.event_id) std::printf(" event %u", unsigned(r.event_id));
        if (r.callback) std::printf(" callback");
      }
      std::printf("\n");
    }
  } catch (const host::LoadError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  return 0;
}
