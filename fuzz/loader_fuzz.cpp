// The host's loader on an arbitrary file. Seeded with the real modules, whole,
// so that mutations start from files that pass every check and reach each one.
//
// The checks made before the dynamic loader sees the file (host/elf_image.h)
// run here, under the fuzzer's guidance: they must refuse with a reason or
// pass. A file that passes them is opened by the dynamic loader, which trusts
// it and runs its constructors: that part runs in a child process, where the
// host's checks of the loaded module must end in a module or a LoadError
// naming the file. A child killed by the damaged code it ran is what gaugehost's
// own child process turns into exit 3; here it is not a finding. A child the
// dynamic loader ends for an inconsistency in the file's tables is: that is a
// check the host can make first. At exit the fuzzer prints how the inputs went.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/scratch_file.h"
#include "host/host.h"
#include "host/loader.h"
#include "host/module.h"

namespace {

enum ChildExit : int { kLoaded = 10, kRefused = 11, kWrong = 12 };

// How the inputs went, printed when the fuzzer ends.
struct Tally {
  unsigned long long refused_first = 0, loaded = 0, refused_after = 0, died = 0;
  ~Tally() {
    std::fprintf(stderr,
                 "loader inputs: %llu refused by the image checks, %llu loaded, %llu refused once loaded, "
                 "%llu ended in the dynamic loader or module code\n",
                 refused_first, loaded, refused_after, died);
  }
};
Tally tally;

}  // namespace

// The sanitizers' hook that libFuzzer sets to keep the input of a crash; absent
// in a build without sanitizers.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)(void));

namespace {

// In the child: load, and say how it went through the exit code. The child
// dies of what damaged code does without the fuzzer's handlers, which would
// keep its input as a crash of the fuzzer's own.
[[noreturn]] void load_in_child(const std::string& path) {
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGALRM, SIGUSR1, SIGUSR2, SIGINT, SIGTERM,
                  SIGXFSZ})
    signal(sig, SIG_DFL);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
  alarm(5);  // a constructor that never returns; well within the fuzzer's own timeout
  int code = kWrong;
  try {
    host::Module module(path);
    code = module.gauge() && module.gauge_name().size() <= 256 ? kLoaded : kWrong;
  } catch (const host::LoadError& error) {
    code = std::string(error.what()).rfind(path + ": ", 0) == 0 ? kRefused : kWrong;
  } catch (...) {
    code = kWrong;
  }
  _exit(code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static unsigned long long number = 0;
  // Each input is a file of its own name, so the dynamic loader never mistakes
  // it for one it has already opened.
  const std::filesystem::path path = fuzz::scratch_folder() / ("module-" + std::to_string(++number) + ".so");
  fuzz::write_file(path, data, size);
  const std::string why = host::loader::sniff(path.string());
  if (why.empty()) {
    int output[2];
    if (pipe(output) != 0) std::abort();
    pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
      close(output[0]);
      dup2(output[1], STDERR_FILENO);
      load_in_child(path.string());
    }
    close(output[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) != 0;)
      if (got > 0 && said.size() < 65536) said.append(buffer, size_t(got));
    close(output[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kWrong) std::abort();  // a refusal without the file's name
    if (said.find("Inconsistency detected by ld.so") != std::string::npos) {
      std::fprintf(stderr, "the dynamic loader found what the image checks did not: %s\n", said.c_str());
      std::abort();
    }
    ++(code == kLoaded ? tally.loaded : code == kRefused ? tally.refused_after : tally.died);
    if (code != kLoaded && code != kRefused && tally.died <= 10)  // the first few, for a look
      std::fprintf(stderr, "loader child ended by %s %d: %s\n", WIFSIGNALED(status) ? "signal" : "exit code",
                   WIFSIGNALED(status) ? WTERMSIG(status) : code, said.substr(0, said.find('\n')).c_str());
  } else if (why.find("not a loadable module") == std::string::npos && why.find("Windows module") == std::string::npos) {
    std::abort();  // a refusal says what the file is not
  } else {
    ++tally.refused_first;
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return 0;
}
