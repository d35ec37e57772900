#include "tools/viewer/text.h"

#include <cctype>
#include <cstdio>

namespace viewer {

std::string format(const char* f, double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, f, v);
  return buffer;
}

std::string hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", v);
  return buffer;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

namespace {

// Whether byte `at` of `text` starts a character (UTF-8), so a cut never splits one.
bool starts_character(const std::string& text, size_t at) {
  return at == 0 || at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

}  // namespace

std::string fit_path(const std::string& path, float width, const std::function<float(const std::string&)>& measure) {
  if (measure(path) <= width) return path;
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash);
  const std::string folders = slash == std::string::npos ? std::string() : path.substr(0, slash);
  if (folders.empty()) return path;  // a bare name, or a file in the root: nothing to leave out
  // `keep` bytes of the folders kept, split between their start and their end.
  auto cut = [&](size_t keep) {
    size_t head = (keep + 1) / 2, tail = keep / 2;
    while (!starts_character(folders, head)) --head;
    while (!starts_character(folders, folders.size() - tail)) --tail;
    return folders.substr(0, head) + "..." + folders.substr(folders.size() - tail) + name;
  };
  // The longest cut that fits: the width grows with what is kept.
  size_t lo = 0, hi = folders.size();
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (measure(cut(mid)) <= width) lo = mid;
    else hi = mid - 1;
  }
  return cut(lo);
}

}  // namespace viewer
