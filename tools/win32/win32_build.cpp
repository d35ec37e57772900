// What the win32 build of gaugehost does differently. Its output is written
// byte for byte as the native build writes it (no CR before each newline), so
// the two can be compared. It has no renderer (libpng and FreeType have no
// mingw builds here): the commands that make pictures say so and end with exit
// code 2 instead of running without them.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>
#include <string>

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
