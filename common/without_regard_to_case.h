// Finding a file as Windows finds it, whose file names match without regard to
// case (`sound\KELVO_SOLENOID.WAV` opens `Sound/kelvo_solenoid.wav`, a
// panel.cfg's `file=PANEL.BMP` opens `panel.bmp`). Header-only, so that the
// platform layer (mmioOpenA) and the host (a panel.cfg's bitmaps and modules),
// which are built apart and share no library, take the same steps.
#pragma once
#include <filesystem>
#include <string_view>
#include <system_error>

namespace common {

// Whether two names differ at most in the case of ASCII letters.
template <class Char>
bool same_but_case(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    Char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = Char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = Char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// `relative` below `folder` (the current folder when empty) with the names the
// folders give their entries: each part as written when its folder holds it,
// or else the entry of its folder that differs only in the case of ASCII
// letters (the first in code order, when a Linux folder holds more than one);
// a part its folder does not list but the system finds (`..`, a folder that
// may be entered but not listed, a name Windows folds beyond ASCII) as
// written. `relative` as it came when a part matches nothing, for the message
// that names it. Off Windows a path that is there as written is taken at once;
// on Windows every part is looked up, so that the result holds the names as
// the folders write them (`HydPress!` finds and shows `hydpress.gau`).
inline std::filesystem::path without_regard_to_case(const std::filesystem::path& folder,
                                                    const std::filesystem::path& relative) {
  namespace fs = std::filesystem;
  using Name = fs::path::string_type;
  using View = std::basic_string_view<fs::path::value_type>;
  std::error_code ec;
#ifndef _WIN32
  if (fs::exists(folder.empty() ? relative : folder / relative, ec)) return relative;
#endif
  fs::path found;
  for (const fs::path& part : relative) {
    const Name& want = part.native();
    Name match;
    const fs::path here = folder / found;
    for (fs::directory_iterator it(here.empty() ? fs::path(".") : here, ec), end; !ec && it != end; it.increment(ec)) {
      const Name name = it->path().filename().native();
      if (name == want) {
        match = name;
        break;
      }
      if (same_but_case(View(name), View(want)) && (match.empty() || name < match)) match = name;
    }
    if (match.empty()) {
      if (!fs::exists(here / part, ec)) return relative;
      match = want;
    }
    found /= fs::path(match);
  }
  return found;
}

}  // namespace common
