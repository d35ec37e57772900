// Load cycles: each module loaded, placed, run a few frames, killed and
// unloaded, again and again, with the process's memory and mappings measured
// after a warm-up and at the end. A host or module that keeps something per
// load grows here.
//
//   load_cycles [CYCLES] [--limit-kib KIB]
//
// CYCLES (default 1000) per module. Prints one line per module: resident
// memory after the warm-up and at the end, the growth per cycle, and the
// mappings of the process before and after. Exits 1 when a module's growth
// passes the limit (default 1024 KiB), or a mapping of a module stays behind.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/gauge.h"
#include "host/host.h"
#include "host/module.h"
#include "platform/test_switches.h"

namespace {

const char* const kModules[] = {"altalert", "enginestart", "fuelqty",  "hydpress", "rmiadf",
                                "rmivor",   "rmivordme",   "surfaceind", "throttlequad", "yoketoggle"};
constexpr int kWarmUp = 20;

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Mappings of the process, and those of files named like the module.
int mappings(const std::string& name, int& of_module) {
  std::ifstream maps("/proc/self/maps");
  int all = 0;
  of_module = 0;
  for (std::string line; std::getline(maps, line);) {
    ++all;
    if (line.find("/" + name + ".so") != std::string::npos) ++of_module;
  }
  return all;
}

void cycle(const std::string& path) {
  host::Host host;
  host::Module& module = host.load(path);
  host::Gauge& gauge = host.place(module);
  for (int i = 0; i < 3; ++i) gauge.cycle();
  // The platform layer logs every call for the tests (bounded at 100000 calls);
  // that log is not the growth looked for here.
  platform_test::clear_call_log();
}

}  // namespace

int main(int argc, char** argv) {
  int cycles = 1000;
  long limit_kib = 1024;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--limit-kib" && i + 1 < argc) limit_kib = std::atol(argv[++i]);
    else cycles = std::atoi(argv[i]);
  }
  if (cycles < kWarmUp + 1) cycles = kWarmUp + 1;
  int status = 0;
  std::printf("%-13s %8s %10s %10s %12s %9s %9s\n", "module", "cycles", "rss KiB", "end KiB", "KiB/cycle",
              "maps", "end maps");
  for (const char* name : kModules) {
    const std::string path = std::string(GAUGESET_MODULE_DIR "/") + name + ".so";
    for (int i = 0; i < kWarmUp; ++i) cycle(path);
    int module_maps = 0;
    const int maps_before = mappings(name, module_maps);
    const long before = resident_kib();
    for (int i = kWarmUp; i < cycles; ++i) cycle(path);
    const long after = resident_kib();
    const int maps_after = mappings(name, module_maps);
    const long growth = after - before;
    std::printf("%-13s %8d %10ld %10ld %12.3f %9d %9d\n", name, cycles, before, after,
                double(growth) / (cycles - kWarmUp), maps_before, maps_after);
    if (growth > limit_kib || module_maps != 0) {
      std::printf("  %s: grew %ld KiB (limit %ld), %d mappings of it left\n", name, growth, limit_kib, module_maps);
      status = 1;
    }
  }
  return status;
}
