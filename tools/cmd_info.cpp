// gaugehost info MODULE [--json]: the module's header, element tree (each
// element with its path, as scenarios name it, and its source tokens) and
// mouse list.
// gaugehost info --tokens MODULE [--json]: the module's variable contract:
// every token it reads and every key event it fires in a short run over the
// host's default values (host/contract.h).
#include <iostream>
#include <memory>

#include "host/contract.h"
#include "host/describe.h"
#include "host/host.h"
#include "tools/command.h"
#include "tools/options.h"

namespace {
// A module's path and texts are bytes; one that is not UTF-8 prints as U+FFFD.
constexpr auto kReplaceInvalidUtf8 = nlohmann::json::error_handler_t::replace;

struct InfoOptions {
  std::string module;
  bool json = false;
  bool tokens = false;
};

void tokens(const InfoOptions& o) {
  host::Contract contract;
  try {
    contract = host::probe_contract(resolve_module(o.module));
  } catch (const host::LoadError& e) {
    fail_input(module_refusal(o.module, e.what()));
  }
  if (o.json)
    std::cout << host::contract_json(contract).dump(2, ' ', false, kReplaceInvalidUtf8) << "\n";
  else
    std::cout << host::contract_text(contract);
}

void run(const InfoOptions& o) {
  if (o.tokens) return tokens(o);
  host::Host host;
  host::Module* module = nullptr;
  try {
    module = &host.load(resolve_module(o.module));
  } catch (const host::LoadError& e) {
    fail_input(module_refusal(o.module, e.what()));
  }
  host::Gauge& gauge = host.place(*module);
  auto info = host::describe(*module, &gauge);
  if (o.json)
    std::cout << info.dump(2, ' ', false, kReplaceInvalidUtf8) << "\n";
  else
    std::cout << host::describe_text(info);
}

CommandRegistrar info{"info", "Show a module's header, element tree and mouse list", [](CLI::App& app) {
  auto o = std::make_shared<InfoOptions>();
  app.add_option("MODULE", o->module, "module file, or a module name")->required();
  app.add_flag("--json", o->json, "print JSON");
  app.add_flag("--tokens", o->tokens,
               "the variable contract: every token the module reads and every key event it fires");
  app.callback([o] { run(*o); });
}};
}  // namespace
