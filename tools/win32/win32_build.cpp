// What the win32 build of gaugehost does differently. Its output is written
// byte for byte as the native build writes it (no CR before each newline), so
// the two can be compared. It has no renderer (libpng and FreeType have no
// mingw builds here): the commands that make pictures say so and end with exit
// code 2 instead of running without them. Its command line is read as UTF-16
// and handed on in UTF-8, so that a file name holding characters outside the
// ANSI code page reaches the host whole.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/file_path.h"
#include "tools/command.h"

namespace {

const bool binary_output = (_setmode(_fileno(stdout), _O_BINARY), _setmode(_fileno(stderr), _O_BINARY), true);

void refuse(CLI::App& app, const std::string& name) {
  // Whatever follows is the command's own and is not read: it stays here
  // rather than falling through to the top level as options it does not know.
  app.fallthrough(false);
  app.allow_extras();
  app.prefix_command();
  app.callback([name] {
    fail_input(name + " needs the renderer, which the win32 build of gaugehost does not have; "
               "run the native gaugehost, or play a scenario with --no-pictures");
  });
}

CommandRegistrar render{"render", "(needs the renderer: not in the win32 build)",
                        [](CLI::App& app) { refuse(app, "render"); }};
CommandRegistrar panel{"panel", "(needs the renderer: not in the win32 build)",
                       [](CLI::App& app) { refuse(app, "panel"); }};

}  // namespace

// The entry point (linked with -municode): the words of the command line as
// the system holds them, in UTF-16, turned into the UTF-8 words the host reads.
int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) words.push_back(host::from_wide(wargv[i]));
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return gaugehost_main(argc, argv.data());
}
