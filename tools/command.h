// gaugehost subcommands: each file registers one with a static CommandRegistrar.
//
//   static CommandRegistrar play{"play", "Run a scenario", [](CLI::App& app) {
//     auto path = std::make_shared<std::string>();
//     app.add_option("SCENARIO", *path)->required();
//     app.callback([path] { exit_with(scenario::run_file(*path, {})); });
//   }};
//
// Exit codes: 0 success, 1 a scenario expectation failed, 2 bad input (one
// message naming the file, and line where there is one), 3 module code crashed
// or hung (tools/isolation.h).
#pragma once
#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

struct CommandSpec {
  std::string name;
  std::string help;
  std::function<void(CLI::App&)> setup;
};

// Every registered subcommand, in registration order (tools/command.cpp).
std::vector<CommandSpec>& command_registry();

struct CommandRegistrar {
  CommandRegistrar(std::string name, std::string help, std::function<void(CLI::App&)> setup) {
    command_registry().push_back({std::move(name), std::move(help), std::move(setup)});
  }
};

// Ends the command with this exit code (0 returns normally).
[[noreturn]] inline void exit_with(int code) { throw CLI::RuntimeError(code); }

// The program: the command line, its words in UTF-8 (file names among them,
// host/file_path.h), read and run under the supervisor (tools/isolation.h).
int gaugehost_main(int argc, char** argv);

// Prints "gaugehost: <message>" to stderr and ends with exit code 2.
[[noreturn]] void fail_input(const std::string& message);
