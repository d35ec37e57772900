// click_check RECORDING.wav CLICK.wav COUNT: whether a recording of the sound
// output holds COUNT plays of the click (tests/parity/click_check.h).
// Exit 0 when it does, 1 when it does not (saying why), 2 on bad usage or files.
#include <cstdio>
#include <cstdlib>

#include "tests/parity/click_check.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: click_check RECORDING.wav CLICK.wav COUNT\n");
    return 2;
  }
  click_check::Sound recording, click;
  std::string error;
  for (auto [path, sound] : {std::pair{argv[1], &recording}, std::pair{argv[2], &click}})
    if (!click_check::read_wav(path, *sound, error)) {
      std::fprintf(stderr, "click_check: %s: %s\n", path, error.c_str());
      return 2;
    }
  click_check::Verdict verdict = click_check::check(recording, click, std::strtol(argv[3], nullptr, 10));
  std::fputs(verdict.report.c_str(), stdout);
  return verdict.ok ? 0 : 1;
}
