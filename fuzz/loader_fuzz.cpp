// The host's loader on an arbitrary file: a LoadError naming the file, never a
// crash or another exception. Each input goes to a file of its own name, so the
// dynamic loader never mistakes it for one it has already opened.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/scratch_file.h"
#include "host/host.h"
#include "host/module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static unsigned long long number = 0;
  const std::filesystem::path path = fuzz::scratch_folder() / ("module-" + std::to_string(++number) + ".so");
  fuzz::write_file(path, data, size);
  try {
    host::Module module(path.string());
    // A file that loads is a module as the host checks it.
    if (!module.gauge() || module.gauge_name().size() > 256) std::abort();
  } catch (const host::LoadError& error) {
    if (std::string(error.what()).rfind(path.string(), 0) != 0) std::abort();  // names the file
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return 0;
}
