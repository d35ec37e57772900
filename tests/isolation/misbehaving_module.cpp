// A gauge whose code crashes or hangs at one chosen point, for the host's
// isolation tests. MISBEHAVE_AT picks the point:
//   1 loading (a library constructor)   5 the mouse callback of area 0
//   2 install                           6 kill
//   3 update                            7 update never returns
//   4 the needle's value callback     8 loading never returns
//                                     10 the needle's value callback, given NaN
// The crash is a raised SIGSEGV (on win32 an illegal instruction),
// the hang a loop that never ends, entered after creating the empty file the
// environment's MISBEHAVE_SIGN names, if it names one: the sign a test waits
// for before it acts on the hang. With MISBEHAVE_AT 0 it behaves, its needle
// turning NEEDLE_SCALE degrees a unit of token 1 (a gauge rebuilt with another
// scale, for the viewer's reload tests). With NO_SIZE its root names no
// bitmap and its design width is 0: placed without a size it has none.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "frame/module.h"

#ifndef MISBEHAVE_AT
#define MISBEHAVE_AT 0
#endif
#ifndef NEEDLE_SCALE
#define NEEDLE_SCALE 1
#endif
#ifdef NO_SIZE
#define ROOT_BITMAP 0x300
#define DESIGN_WIDTH 0
#else
#define ROOT_BITMAP 0x100
#define DESIGN_WIDTH 40
#endif

namespace {

extern GaugeHeader misbehaving_header;

void misbehave_if(int point) {
  if (MISBEHAVE_AT != point) return;
  if (point == 7 || point == 8) {
    if (const char* sign = std::getenv("MISBEHAVE_SIGN"))
      if (std::FILE* f = std::fopen(sign, "w")) std::fclose(f);
    volatile bool forever = true;
    while (forever) {
    }
  }
#ifdef _WIN32
  // A fault the processor raises (an illegal instruction), as a module's bad
  // code does: raise() there ends the process in the C runtime, with no
  // exception to catch.
  __builtin_trap();
#else
  std::raise(SIGSEGV);
#endif
}

double GAUGE_API needle_cb(ModuleVar* source) {
  misbehave_if(4);
  if (std::isnan(source->value.number)) misbehave_if(10);
  return source->value.number * NEEDLE_SCALE;
}

int32_t GAUGE_API area_cb(MousePoint*, uint32_t) {
  misbehave_if(5);
  return 0;
}

void after_install() { misbehave_if(2); }
void after_update() {
  misbehave_if(3);
  misbehave_if(7);
}
void before_kill() { misbehave_if(6); }

// ---- elements ---------------------------------------------------------------
NeedleElement needle = {
    .header = {.kind = kElementNeedle, .bitmap = 0x200, .position = {20, 20}, .offset = {2, 2},
               .gauge = &misbehaving_header, .image_flags = kImageTransparent},
    .source = {.token = 1},
    .callback = needle_cb,
};
ElementHeader* root_children[] = {&needle.header, nullptr};
StaticElement root = {
    .header = {.kind = kElementStatic, .bitmap = ROOT_BITMAP, .gauge = &misbehaving_header,
               .children = root_children},
};
ElementHeader* element_list = &root.header;

// ---- mouse areas --------------------------------------------------------------
MouseRect mouse[] = {
    {.kind = kMouseParent, .cursor = -1},
    {.kind = kMouseChild, .box = {0, 0, 20, 20}, .cursor = 5, .mouse_flags = kMouseLeftSingle,
     .callback = area_cb},
    {.kind = kMouseEnd, .cursor = -1},
    {.kind = kMouseTerminator, .cursor = -1},
};

const GaugeDefinition setup = {
    .header = &misbehaving_header,
    .mouse_list = mouse,
    .after_element_install = after_install,
    .after_element_update = after_update,
    .before_element_kill = before_kill,
};

GaugeHeader misbehaving_header = {
    .version = kGaugeHeaderVersion,
    .name = "misbehaving",
    .element_list = &element_list,
    GAUGE_STANDARD_ROUTINES(setup),
    .design_width = DESIGN_WIDTH,
};

__attribute__((constructor)) void on_load() {
  misbehave_if(1);
  misbehave_if(8);
}

}  // namespace

GAUGE_MODULE_EXPORTS(misbehaving_header);
