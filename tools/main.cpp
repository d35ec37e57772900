// gaugehost: loads gauge modules as the simulator does, and renders, scripts and
// shows them.
#include "tools/command.h"

int main(int argc, char** argv) {
  CLI::App app{"gaugehost: load, render, script and show cockpit gauge modules"};
  app.require_subcommand(1);
  for (auto& command : command_registry()) {
    CLI::App* sub = app.add_subcommand(command.name, command.help);
    command.setup(*sub);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& e) {
    return e.get_exit_code();
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  return 0;
}
