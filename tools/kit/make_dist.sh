#!/usr/bin/env bash
# Writes the panel builder's kit into WIN32_BUILD/dist and zips it:
#   dist/README.txt, GAUGES.txt, panel.cfg, panel.bmp, Gauges/*.gau (the modules
#   WIN32_BUILD/gauge_modules.txt names),
#   Sound/kelvo_solenoid.wav, gaugeset-panel-kit.zip (all of it); the texts with CR LF line ends
# panel.cfg, panel.bmp and GAUGES.txt are made from panels/default.panel by the
# native build's gaugeset_kit, so the example stays the default panel.
#   make_dist.sh SOURCE_DIR NATIVE_BUILD WIN32_BUILD [OUT_DIR]
# (cmake --build --preset win32 --target dist runs it; OUT_DIR, default
# WIN32_BUILD/dist, is emptied first.)
set -euo pipefail
src=$(cd "${1:?source dir}" && pwd)
native=$(cd "${2:?native build dir}" && pwd)
win32=$(cd "${3:?win32 build dir}" && pwd)
dist="${4:-$win32/dist}"
kit="$native/gaugeset_kit"
click="$native/sim/Sound/kelvo_solenoid.wav"
for f in "$kit" "$click"; do
  [ -f "$f" ] || { echo "make_dist: $f is missing; build the native preset first" >&2; exit 1; }
done
# The modules the win32 configuration builds, one name a line; modules/ may
# also hold the .gau of a module since renamed or dropped, which is not shipped.
list="$win32/gauge_modules.txt"
[ -s "$list" ] || { echo "make_dist: $list is missing; configure the win32 preset" >&2; exit 1; }
modules=()
while read -r name; do
  [ -n "$name" ] || continue
  [ -f "$win32/modules/$name.gau" ] || { echo "make_dist: $win32/modules/$name.gau is missing; build the win32 preset" >&2; exit 1; }
  modules+=("$win32/modules/$name.gau")
done <"$list"

rm -rf "$dist"
mkdir -p "$dist/Gauges" "$dist/Sound"
cp "${modules[@]}" "$dist/Gauges/"
cp "$click" "$dist/Sound/kelvo_solenoid.wav"
cp "$src/tools/kit/INSTALL.txt" "$dist/README.txt"
"$kit" "$src/panels/default.panel" "$dist" >/dev/null
# Windows line ends: Notepad before Windows 10 shows a text of bare LFs as one line.
for text in README.txt GAUGES.txt panel.cfg; do sed -i 's/\r*$/\r/' "$dist/$text"; done
(cd "$dist" && cmake -E tar cf gaugeset-panel-kit.zip --format=zip README.txt GAUGES.txt panel.cfg panel.bmp \
  Gauges Sound)
echo "$dist"
