// gaugehost lint MODULE... [--json]: checks each module's records as data,
// without calling any of its routines or callbacks (opening the library still
// runs its constructors, under the watchdog), and prints one line per problem:
//   FILE: WHERE: MESSAGE [RULE]
// Exit 0 when every module is clean, 1 with findings, 2 when a file is not a
// module (one message for it; the other files are still checked), 3 when the
// code of a module crashed or hung while it was opened or closed: the
// supervisor names it, lint prints it as a finding of that file (rule
// module-failed) and goes on with the next file in a new child process
// (tools/isolation.h), so every file is checked. Without the renderer
// (the win32 build) a string's box is checked for its area only, not against
// its font, and a note says so.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/lint.h"
#include "host/module.h"
#include "host/renderer.h"
#include "tools/command.h"
#include "tools/isolation.h"
#include "tools/options.h"

namespace {

struct LintOptions {
  std::vector<std::string> modules;
  bool json = false;
};

// How far a lint has come, kept by the supervisor before each file is opened
// and again before it is closed: a child started again after module code ended
// the last one goes on from there. The file it was at is the one that failed;
// when it failed as it was closed, its findings, kept too, are printed with
// the failure.
struct Progress {
  size_t next = 0;     // the file being checked
  size_t entries = 0;  // JSON entries printed so far
  size_t failed = 0;   // files whose module code ended a child
  bool findings = false, bad_input = false;
  bool closing = false;                    // `found` holds the file's findings
  std::vector<host::lint::Finding> found;
};

constexpr const char* kModuleFailedRule = "module-failed";

#ifndef _WIN32
// The supervisor's record is the native build's (tools/isolation.cpp).
void put(std::string& out, const std::string& text) { out += std::to_string(text.size()) + ":" + text; }

bool get(std::istream& in, std::string& text) {
  size_t n = 0;
  if (!(in >> n) || in.get() != ':' || n > isolation::Survival::kSnapshotBytes) return false;
  text.resize(n);
  return bool(in.read(text.data(), std::streamsize(n)));
}

std::string encode(const Progress& p) {
  std::string text = "lint " + std::to_string(p.next) + " " + std::to_string(p.entries) + " " +
                     std::to_string(p.failed) + " " + std::to_string(int(p.findings)) + " " +
                     std::to_string(int(p.bad_input)) + " " + std::to_string(int(p.closing)) + " " +
                     std::to_string(p.found.size()) + " ";
  for (const host::lint::Finding& f : p.found) {
    put(text, f.where);
    put(text, f.rule);
    put(text, f.message);
  }
  return text;
}

bool decode(const std::string& text, Progress& p) {
  std::istringstream in(text);
  std::string word;
  int findings = 0, bad_input = 0, closing = 0;
  size_t count = 0;
  if (!(in >> word >> p.next >> p.entries >> p.failed >> findings >> bad_input >> closing >> count) ||
      word != "lint" || in.get() != ' ')
    return false;
  p.findings = findings != 0;
  p.bad_input = bad_input != 0;
  p.closing = closing != 0;
  p.found.resize(std::min<size_t>(count, isolation::Survival::kSnapshotBytes));
  for (host::lint::Finding& f : p.found)
    if (!get(in, f.where) || !get(in, f.rule) || !get(in, f.message)) return false;
  return true;
}

// "crashed (SIGSEGV) in loading": the supervisor's message without the module
// it names first.
std::string what_failed(const isolation::Survival& s) {
  const std::string failure = s.failure, named = std::string("module ") + s.module + " ";
  const size_t at = failure.find(named);
  return at == std::string::npos ? failure : failure.substr(at + named.size());
}
#endif

// An entry of the JSON array, indented as dumping the whole array gives it.
void print_entry(const nlohmann::json& entry, Progress& p) {
  // A path or text that is not UTF-8 prints with U+FFFD for its odd bytes.
  const std::string text = entry.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string indented = "  ";
  for (char c : text) indented += c == '\n' ? std::string("\n  ") : std::string(1, c);
  std::cout << (p.entries++ == 0 ? "\n" : ",\n") << indented;
}

// A file's findings: one line each, or its entry of the JSON array. The array
// is printed an entry at a time, so that the entries of the files checked
// before a failure are not lost with the child; the text is what dumping the
// whole array with an indent of 2 gives.
void print_file(const LintOptions& o, const std::string& path, const std::vector<host::lint::Finding>& found,
                Progress& p) {
  if (!o.json) {
    for (const host::lint::Finding& f : found)
      std::cout << path << ": " << f.where << ": " << f.message << " [" << f.rule << "]\n";
    return;
  }
  nlohmann::json list = nlohmann::json::array();
  for (const host::lint::Finding& f : found)
    list.push_back({{"where", f.where}, {"rule", f.rule}, {"message", f.message}});
  print_entry({{"file", path}, {"findings", list}}, p);
}


void keep(const Progress& p) {
#ifndef _WIN32
  std::string text = encode(p);
  if (text.size() > isolation::Survival::kSnapshotBytes) {
    // Findings past what the record holds: should closing fail, the failure is printed without them.
    Progress without = p;
    without.closing = false;
    without.found.clear();
    text = encode(without);
  }
  isolation::keep_snapshot(text);
#else
  (void)p;
#endif
}

void run(const LintOptions& o) {
  Progress p;
  bool again = false;
#ifndef _WIN32
  // A module whose code crashes or hangs ends this child; the supervisor starts
  // lint again, and the new child reports that file and checks the rest.
  const isolation::Survival* survival = isolation::survival();
  if (survival) {
    const bool restarted = survival->restarts.load() > 0;
    again = restarted && decode(isolation::latest_snapshot(), p) && p.next < o.modules.size();
    // Started again without knowing where the last child was (never so): from
    // the first file, and not again, for it would fail there once more.
    if (restarted && !again) p = Progress{};
    if (!restarted || again) {
      isolation::want_restart(true);
      isolation::restart_moves_on("lint goes on with the next module");
    }
  }
  if (again) {
    // The failure is a finding of its file, so that a reader counting
    // findings does not take the file for a clean one.
    std::vector<host::lint::Finding> found = p.closing ? p.found : std::vector<host::lint::Finding>{};
    found.push_back({.where = "module", .rule = kModuleFailedRule, .message = "its code " + what_failed(*survival)});
    print_file(o, resolve_module(o.modules[p.next]), found, p);
    ++p.failed;
    ++p.next;
  }
#endif
  if (!again) {
    if (!host::renderer())
      std::cerr << "gaugehost: note: this build has no renderer, so a string's box is checked for its area but not "
                   "against its font (the native gaugehost checks both)\n";
    if (o.json) std::cout << "[";
  }
  for (; p.next < o.modules.size(); ++p.next) {
    std::cout.flush();
    p.closing = false;
    p.found.clear();
    keep(p);
    const std::string path = resolve_module(o.modules[p.next]);
    std::unique_ptr<host::Module> module;
    try {
      module = std::make_unique<host::Module>(path);  // opened, not initialised: no routine of it runs
    } catch (const host::LoadError& e) {
      const std::string refusal = module_refusal(o.modules[p.next], e.what());
      std::cerr << "gaugehost: " << refusal << "\n";
      p.bad_input = true;
      if (o.json) print_entry({{"file", path}, {"linted", false}, {"error", refusal}}, p);
      continue;
    }
    p.found = host::lint::check(*module);
    p.findings = p.findings || !p.found.empty();
    // Closed before anything of it is printed: its destructors run then.
    p.closing = true;
    keep(p);
    module.reset();
    print_file(o, path, p.found, p);
  }
  if (o.json) std::cout << (p.entries ? "\n]\n" : "]\n");
#ifndef _WIN32
  isolation::want_restart(false);
#endif
  if (p.failed)
    std::cerr << "gaugehost: lint: the code of " << p.failed << " of " << o.modules.size()
              << (o.modules.size() == 1 ? " module" : " modules")
              << " crashed or hung (named above)" << (o.modules.size() > 1 ? "; every other file was checked" : "")
              << "\n";
  exit_with(p.failed ? isolation::kModuleFailed : p.bad_input ? 2 : p.findings ? 1 : 0);
}

CommandRegistrar lint{"lint", "Check modules' records without running them; one line per problem",
                      [](CLI::App& app) {
  auto o = std::make_shared<LintOptions>();
  app.add_option("MODULE", o->modules, "module files, or module names")->required();
  app.add_flag("--json", o->json, "print the findings as JSON");
  std::string rules = "Rules:";
  for (const host::lint::Rule& r : host::lint::rules()) rules += std::string("\n  ") + r.id + ": " + r.summary;
  rules += std::string("\n  ") + kModuleFailedRule +
           ": the module's code crashed or hung as it was opened or closed (exit 3; the next files are still checked)";
  app.footer(rules);
  app.callback([o] { run(*o); });
}};

}  // namespace
