// The subcommand registry and the bad-input exit every subcommand shares.
#include "tools/command.h"

#include <iostream>

std::vector<CommandSpec>& command_registry() {
  static std::vector<CommandSpec> registry;
  return registry;
}

void fail_input(const std::string& message) {
  std::cerr << "gaugehost: " << message << "\n";
  exit_with(2);
}
