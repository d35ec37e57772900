// Inputs that once crashed the host, each kept as a case: the host must refuse
// them with its own error and go on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/module.h"

namespace {

namespace fs = std::filesystem;

std::vector<char> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A module file cut short, as an unfinished copy leaves it: the dynamic loader
// mapped the missing pages and the host died of SIGBUS while relocating them.
TEST(FuzzRegression, ModuleCutShortIsRefused) {
  const std::vector<char> whole = read_file(GAUGESET_MODULE_DIR "/yoketoggle.so");
  ASSERT_GT(whole.size(), 4096u);
  struct Row {
    const char* name;
    size_t length;
  };
  const Row rows[] = {
      {"the ELF header alone", 64},
      {"within the program headers", 256},
      {"within the first segment", 4096},
      {"an eighth of the file", whole.size() / 8},
      {"a quarter of the file", whole.size() / 4},
  };
  const fs::path dir = fs::temp_directory_path() / ("fuzz-regression-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  int number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A name of its own each time: the dynamic loader knows files by name.
    const fs::path path = dir / ("cut-" + std::to_string(++number) + ".so");
    std::ofstream(path, std::ios::binary).write(whole.data(), std::streamsize(row.length));
    host::Host host;
    try {
      host.load(path.string());
      ADD_FAILURE() << "loaded";
    } catch (const host::LoadError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind(path.string() + ": ", 0), 0u) << message;
      EXPECT_NE(message.find("cut short"), std::string::npos) << message;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
