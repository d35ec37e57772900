// gaugehost lint MODULE... [--json]: checks each module's records as data,
// without calling any of its routines or callbacks (opening the library still
// runs its constructors, under the watchdog), and prints one line per problem:
//   FILE: WHERE: MESSAGE [RULE]
// Exit 0 when every module is clean, 1 with findings, 2 when a file is not a
// module (one message for it; the other files are still checked). Without the
// renderer (the win32 build) a string's box is checked for its area only, not
// against its font, and a note says so.
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "host/lint.h"
#include "host/module.h"
#include "host/renderer.h"
#include "tools/command.h"
#include "tools/options.h"

namespace {

struct LintOptions {
  std::vector<std::string> modules;
  bool json = false;
};

void run(const LintOptions& o) {
  if (!host::renderer())
    std::cerr << "gaugehost: note: this build has no renderer, so a string's box is checked for its area but not "
                 "against its font (the native gaugehost checks both)\n";
  bool findings = false, bad_input = false;
  nlohmann::json out = nlohmann::json::array();
  for (const std::string& name : o.modules) {
    std::string path = resolve_module(name);
    std::unique_ptr<host::Module> module;
    try {
      module = std::make_unique<host::Module>(path);  // opened, not initialised: no routine of it runs
    } catch (const host::LoadError& e) {
      std::cerr << "gaugehost: " << e.what() << "\n";
      bad_input = true;
      continue;
    }
    std::vector<host::lint::Finding> found = host::lint::check(*module);
    findings = findings || !found.empty();
    nlohmann::json list = nlohmann::json::array();
    for (const host::lint::Finding& f : found) {
      if (o.json)
        list.push_back({{"where", f.where}, {"rule", f.rule}, {"message", f.message}});
      else
        std::cout << path << ": " << f.where << ": " << f.message << " [" << f.rule << "]\n";
    }
    if (o.json) out.push_back({{"file", path}, {"findings", list}});
  }
  // A path or text that is not UTF-8 prints with U+FFFD for its odd bytes.
  if (o.json) std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  exit_with(bad_input ? 2 : findings ? 1 : 0);
}

CommandRegistrar lint{"lint", "Check modules' records without running them; one line per problem",
                      [](CLI::App& app) {
  auto o = std::make_shared<LintOptions>();
  app.add_option("MODULE", o->modules, "module files, or module names")->required();
  app.add_flag("--json", o->json, "print the findings as JSON");
  std::string rules = "Rules:";
  for (const host::lint::Rule& r : host::lint::rules()) rules += std::string("\n  ") + r.id + ": " + r.summary;
  app.footer(rules);
  app.callback([o] { run(*o); });
}};

}  // namespace
