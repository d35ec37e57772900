// What the win32 build of gaugehost does differently. Its output is written
// byte for byte as the native build writes it (no CR before each newline), so
// the two can be compared. It has no renderer (libpng and FreeType have no
// mingw builds here): the commands that make pictures say so and end with exit
// code 2 instead of running without them. Its command line is read as UTF-16
// and handed on in UTF-8, so that a file name holding characters outside the
// ANSI code page reaches the host whole; a word with a wildcard is the files it
// matches, as Windows programs take them (Windows shells leave that to them).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/file_path.h"
#include "tools/command.h"

namespace {

const bool binary_output = (_setmode(_fileno(stdout), _O_BINARY), _setmode(_fileno(stderr), _O_BINARY), true);

void refuse(CLI::App& app, const std::string& name) {
  // Whatever follows is the command's own and is not read: it stays here
  // rather than falling through to the top level as options it does not know.
  app.fallthrough(false);
  app.allow_extras();
  app.prefix_command();
  app.callback([name] {
    fail_input(name + " needs the renderer, which the win32 build of gaugehost does not have; "
               "run the native gaugehost, or play a scenario with --no-pictures");
  });
}

CommandRegistrar render{"render", "(needs the renderer: not in the win32 build)",
                        [](CLI::App& app) { refuse(app, "render"); }};
CommandRegistrar panel{"panel", "(needs the renderer: not in the win32 build)",
                       [](CLI::App& app) { refuse(app, "panel"); }};

// The files a word with `*` or `?` in its last part matches (`Gauges\*.gau`),
// each named as the word names its folder, in the order of their names; the
// word itself when it has none or matches nothing, for the message that names
// it. A file name cannot hold either character, so no word naming a file is
// taken for a pattern.
std::vector<std::wstring> matching(const std::wstring& word) {
  const size_t last = word.find_last_of(L"\\/:");
  const size_t name = last == std::wstring::npos ? 0 : last + 1;
  if (word.find_first_of(L"*?", name) == std::wstring::npos || word.find_first_of(L"*?") < name) return {word};
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(word.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return {word};
  do {
    const std::wstring file = entry.cFileName;
    if (file != L"." && file != L"..") found.push_back(word.substr(0, name) + file);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  if (found.empty()) return {word};
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

// The entry point (linked with -municode): the words of the command line as
// the system holds them, in UTF-16, turned into the UTF-8 words the host reads.
int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i)
    for (const std::wstring& word : i == 0 ? std::vector<std::wstring>{wargv[i]} : matching(wargv[i]))
      words.push_back(host::from_wide(word));
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return gaugehost_main(int(words.size()), argv.data());
}
