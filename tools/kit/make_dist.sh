#!/usr/bin/env bash
# Writes the panel builder's kit into WIN32_BUILD/dist and zips it:
#   dist/README.txt, GAUGES.txt, panel.cfg, panel.bmp, Gauges/*.gau,
#   Sound/kelvo_solenoid.wav, gaugeset-panel-kit.zip (all of it)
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
modules=("$win32"/modules/*.gau)
[ -e "${modules[0]}" ] || { echo "make_dist: no .gau files in $win32/modules; build the win32 preset" >&2; exit 1; }

rm -rf "$dist"
mkdir -p "$dist/Gauges" "$dist/Sound"
cp "${modules[@]}" "$dist/Gauges/"
cp "$click" "$dist/Sound/kelvo_solenoid.wav"
cp "$src/tools/kit/INSTALL.txt" "$dist/README.txt"
"$kit" "$src/panels/default.panel" "$dist" >/dev/null
(cd "$dist" && cmake -E tar cf gaugeset-panel-kit.zip --format=zip README.txt GAUGES.txt panel.cfg panel.bmp \
  Gauges Sound)
echo "$dist"
