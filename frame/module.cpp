// Module-level routines shared by every module.
#include "frame/module.h"

extern "C" void GAUGE_API module_init() {}
extern "C" void GAUGE_API module_deinit() {}

#if defined(_WIN32)
// Library entry: succeeds for every reason and does nothing else.
extern "C" int __stdcall DllMain(void* /*instance*/, unsigned long /*reason*/, void* /*reserved*/) {
  return 1;
}
#endif
