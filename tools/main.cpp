// gaugehost: loads gauge modules as the simulator does, and renders, scripts and
// shows them. Module code runs in a child process under a watchdog
// (tools/isolation.h) unless --in-process is given.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "tools/command.h"
#include "tools/failed_run.h"
#include "tools/isolation.h"
#include "tools/sound_options.h"

namespace {

// The isolation options, read before anything runs: they decide where the
// command runs. CLI11 sees them again (and documents them) as global options.
bool read_isolation_options(int argc, char** argv, isolation::Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") break;
    if (arg == "--in-process") options.in_process = true;
    std::string value;
    if (arg == "--timeout" && i + 1 < argc) value = argv[i + 1];
    else if (arg.rfind("--timeout=", 0) == 0) value = arg.substr(10);
    else continue;
    // Decimal, as numbers are written everywhere else: no leading zero before
    // a digit (05) and no hex (0x5), which strtod would take.
    char* end = nullptr;
    double seconds = std::strtod(value.c_str(), &end);
    const bool plain = value.find_first_not_of("0123456789.") == std::string::npos &&
                       !(value.size() > 1 && value[0] == '0' && value[1] != '.');
    if (value.size() > 1 && value[0] == '0' && std::isdigit(static_cast<unsigned char>(value[1]))) {
      std::cerr << "gaugehost: --timeout \"" << value
                << "\" has a leading zero (seconds are written in decimal without one, as 5 or 0.5)\n";
      return false;
    }
    if (value.empty() || *end || !plain || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400) {
      std::cerr << "gaugehost: --timeout takes a number of seconds above 0, not \"" << value << "\"\n";
      return false;
    }
    options.timeout_seconds = seconds;
  }
  return true;
}

// A command line CLI11 cannot read, as one line of bad input: what is wrong,
// and which --help says more. With no command found, the first word that is
// not an option is named as the unknown command.
std::string parse_error_text(const CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
  std::string commands;
  for (const auto& c : command_registry()) commands += (commands.empty() ? "" : ", ") + c.name;
  std::string help = "gaugehost";
  for (const CLI::App* sub : app.get_subcommands()) help += " " + sub->get_name();
  if (!app.get_subcommands().empty()) return std::string(e.what()) + " (" + help + " --help says more)";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--timeout") ++i;
    if (arg.empty() || arg[0] == '-') continue;
    return "unknown command \"" + arg + "\" (the commands: " + commands + ")";
  }
  if (std::string(e.what()).rfind("A subcommand is required", 0) == 0)
    return "a command is needed (the commands: " + commands + "; gaugehost --help says more)";
  return std::string(e.what()) + " (gaugehost --help says more)";
}

int run_command(int argc, char** argv) {
  CLI::App app{"gaugehost: load, render, script and show cockpit gauge modules"};
  app.require_subcommand(1);
  app.fallthrough();
  // Options begin with '-' on every target: on Windows CLI11 would also take
  // "/x" for one, and an absolute path such as /tmp/a.scn would be lost.
  // Subcommands take this from the app as they are added.
  app.allow_windows_style_options(false);
  bool in_process = false;
  double timeout = isolation::kDefaultTimeoutSeconds;
  app.add_flag("--in-process", in_process,
               "run module code in this process, without the watchdog (for a debugger)");
  app.add_option("--timeout", timeout,
                 "seconds a module routine or callback may run before it counts as hung (default 5)")
      ->type_name("SECONDS");
  for (auto& command : command_registry()) {
    CLI::App* sub = app.add_subcommand(command.name, command.help);
    command.setup(*sub);
    // An option given an empty value (--report "$UNSET") would be taken for
    // one not given: the run would pass without writing what was asked.
    sub->parse_complete_callback([sub] {
      for (const CLI::Option* option : sub->get_options())
        if (option->nonpositional() && option->get_type_size_max() > 0)
          for (const std::string& value : option->results())
            if (value.empty()) fail_input(option->get_name() + " is given an empty value");
    });
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& e) {
    if (e.get_exit_code() != 2) say_why_no_sound();
    return e.get_exit_code();
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    std::cerr << "gaugehost: " << parse_error_text(app, e, argc, argv) << "\n";
    return 2;
  } catch (const std::bad_alloc&) {
    // A panel near the size limit needs 4 bytes a pixel for each of its pictures.
    std::cerr << "gaugehost: out of memory (each picture of a panel takes 4 bytes a pixel: 1 GiB at 16384 x 16384)\n";
    return 2;
  } catch (const std::exception& e) {
    // A last stop for what the host reports by exception (a file name the
    // system cannot look up, say): one line and bad input, not an abort.
    std::cerr << "gaugehost: " << e.what() << "\n";
    return 2;
  }
  say_why_no_sound();
  return 0;
}

}  // namespace

int gaugehost_main(int argc, char** argv) {
  isolation::Options options;
  if (!read_isolation_options(argc, argv, options)) return 2;
  options.after_module_failure = failed_run::complete;
  return isolation::run([&] { return run_command(argc, argv); }, options);
}

#ifndef _WIN32
// On Windows the entry point is tools/win32's, which reads the command line as UTF-16.
int main(int argc, char** argv) { return gaugehost_main(argc, argv); }
#endif
