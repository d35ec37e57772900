// gaugehost info MODULE [--json]: the module's header, element tree and mouse list.
#include <iostream>
#include <memory>

#include "host/describe.h"
#include "host/host.h"
#include "tools/command.h"
#include "tools/options.h"

namespace {
struct InfoOptions {
  std::string module;
  bool json = false;
};

void run(const InfoOptions& o) {
  host::Host host;
  host::Module* module = nullptr;
  try {
    module = &host.load(resolve_module(o.module));
  } catch (const host::LoadError& e) {
    fail_input(e.what());
  }
  host::Gauge& gauge = host.place(*module);
  auto info = host::describe(*module, &gauge);
  if (o.json)
    std::cout << info.dump(2) << "\n";
  else
    std::cout << host::describe_text(info);
}

CommandRegistrar info{"info", "Show a module's header, element tree and mouse list", [](CLI::App& app) {
  auto o = std::make_shared<InfoOptions>();
  app.add_option("MODULE", o->module, "module file, or a module name")->required();
  app.add_flag("--json", o->json, "print JSON");
  app.callback([o] { run(*o); });
}};
}  // namespace
