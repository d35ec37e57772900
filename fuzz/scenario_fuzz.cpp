// The scenario parser on arbitrary text: it must accept or refuse with a line
// and a message, never crash. Nothing is run.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/scenario/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  scenario::Script script;
  scenario::ParseError error;
  if (scenario::parse("fuzz.scn", text, script, error)) {
    if (script.steps.empty() || script.steps.front().line < 1) std::abort();
    for (const scenario::Step& step : script.steps)
      if (step.line < 1) std::abort();
  } else if (error.message.empty() || error.what().empty()) {
    std::abort();
  }
  return 0;
}
