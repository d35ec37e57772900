#!/usr/bin/env bash
# Checks the panel builder's kit that `cmake --build --preset win32 --target
# dist` writes (tools/kit/make_dist.sh), made afresh into a folder of its own:
# the ten .gau files as built, the click as generated, the zip holding every
# file of the kit, nothing left by an earlier build, and the example panel.cfg showing, in the native gaugehost,
# exactly the picture of the default panel.
#   check_dist.sh SOURCE_DIR NATIVE_BUILD WIN32_BUILD
set -uo pipefail
src=$(cd "${1:?source dir}" && pwd)
native=$(cd "${2:?native build dir}" && pwd)
win32=$(cd "${3:?win32 build dir}" && pwd)
out="$win32/dist-check"
kit="$out/dist"
rm -rf "$out"
mkdir -p "$out"
status=0
fail() { echo "FAIL $*"; status=1; }

bash "$src/tools/kit/make_dist.sh" "$src" "$native" "$win32" "$kit" >/dev/null || { echo "FAIL: make_dist.sh"; exit 1; }

for f in README.txt GAUGES.txt panel.cfg panel.bmp Sound/kelvo_solenoid.wav gaugeset-panel-kit.zip; do
  [ -s "$kit/$f" ] || fail "dist/$f is missing"
done
# The texts end their lines as Windows does (Notepad before Windows 10 shows
# bare LFs as one line).
for f in README.txt GAUGES.txt panel.cfg; do
  ! LC_ALL=C grep -qv $'\r$' "$kit/$f" || fail "dist/$f has lines that do not end in CR LF"
done
count=0
for so in "$native"/modules/*.so; do
  module=$(basename "$so" .so)
  count=$((count + 1))
  cmp -s "$kit/Gauges/$module.gau" "$win32/modules/$module.gau" || fail "dist/Gauges/$module.gau is not the built one"
  grep -q "^$module.gau " "$kit/GAUGES.txt" || fail "GAUGES.txt does not list $module.gau"
done
# What the kit's texts say, against the files and the modules: each gauge's name
# and sizes in GAUGES.txt as `gaugehost info` reads the module, each gaugeNN=
# line naming a gauge as GAUGES.txt does, the window size README.txt gives as
# panel.bmp's and size_mm's, and the sound file README.txt names as the one
# enginestart.gau opens.
for so in "$native"/modules/*.so; do
  module=$(basename "$so" .so)
  read -r name width bw bh < <("$native/gaugehost" info "$so" |
    sed -nE '2s/^ *gauge "([^"]*)" +version [^ ]+ +design width ([0-9]+) +size ([0-9]+) x ([0-9]+).*/\1 \2 \3 \4/p')
  row=$(grep "^$module.gau " "$kit/GAUGES.txt" | tr -s ' ')
  [ "$row" != "${row#"$module.gau $name $width $bw x $bh "}" ] ||
    fail "GAUGES.txt says '$row'; gaugehost info reads $module as $name, design width $width, $bw x $bh"
done
while IFS= read -r line; do
  pair=$(echo "$line" | sed -E 's/^gauge[0-9]+=([^,]*),.*/\1/' | tr -d ' \r')
  grep -q "^${pair%%!*}.gau  *${pair#*!} " "$kit/GAUGES.txt" || fail "panel.cfg names $pair, which GAUGES.txt does not list"
done < <(grep -E '^gauge[0-9]+=' "$kit/panel.cfg")
bmp_size=$(od -An -tu4 -j18 -N8 "$kit/panel.bmp" | awk '{print $1 " x " $2}')
grep -q "window's, $bmp_size)" "$kit/README.txt" || fail "README.txt does not give panel.bmp's size, $bmp_size"
tr -d '\r' <"$kit/panel.cfg" | grep -q "^size_mm=${bmp_size/ x /,}$" || fail "panel.cfg's size_mm is not panel.bmp's size, $bmp_size"
grep -qF 'Sound\kelvo_solenoid.wav  ->  <simulator>\Sound\' "$kit/README.txt" || fail "README.txt does not name Sound\kelvo_solenoid.wav"
for text in '\Sound\' 'kelvo_solenoid.wav'; do
  grep -qaF "$text" "$kit/Gauges/enginestart.gau" || fail "enginestart.gau does not open $text, the name README.txt gives"
done
[ "$count" -eq 10 ] || fail "$count modules in the native build, not 10"
[ "$(ls "$kit/Gauges" | wc -l)" -eq "$count" ] || fail "dist/Gauges holds other files: $(ls "$kit/Gauges")"
cmp -s "$kit/Sound/kelvo_solenoid.wav" "$native/sim/Sound/kelvo_solenoid.wav" || fail "the click is not the generated one"

# The zip holds the kit, file for file.
mkdir -p "$out/unzipped"
(cd "$out/unzipped" && cmake -E tar xf "$kit/gaugeset-panel-kit.zip") || fail "the zip does not unpack"
diff -r -x gaugeset-panel-kit.zip "$kit" "$out/unzipped" >"$out/zip.diff" || { fail "the zip differs from the kit:"; cat "$out/zip.diff"; }

# Nothing an earlier build left reaches the kit: each row plants a file where a
# module since renamed or dropped, or an earlier kit, leaves one, makes the kit
# again (from a copy of the win32 build's module folder) and finds it holding
# exactly the files of the kit made above, in the folder and in the zip.
listing() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }
zip_listing() { (cd "$1" && cmake -E tar tf gaugeset-panel-kit.zip | sed 's|/$||' | LC_ALL=C sort); }
listing "$kit" >"$out/kit.files"
zip_listing "$kit" >"$out/kit.zip-files"
stale_rows=(
  "win32/modules/oldgauge.gau  the .gau of a module no longer built"
  "dist/Gauges/oldgauge.gau    a module of an earlier kit"
  "dist/Sound/old_click.wav    a sound of an earlier kit"
  "dist/notes.txt              a file beside an earlier kit"
)
for row in "${stale_rows[@]}"; do
  planted=${row%% *}
  what=$(echo "${row#* }" | sed 's/^ *//')
  rm -rf "$out/stale" && mkdir -p "$out/stale/win32/modules" "$out/stale/dist"
  cp "$win32/gauge_modules.txt" "$out/stale/win32/"
  cp "$win32"/modules/*.gau "$out/stale/win32/modules/"
  cp -r "$kit"/. "$out/stale/dist/"
  mkdir -p "$(dirname "$out/stale/$planted")" && cp "$kit/Gauges/yoketoggle.gau" "$out/stale/$planted"
  bash "$src/tools/kit/make_dist.sh" "$src" "$native" "$out/stale/win32" "$out/stale/dist" >/dev/null ||
    { fail "make_dist.sh with $what"; continue; }
  listing "$out/stale/dist" | cmp -s - "$out/kit.files" || fail "the kit holds $what ($planted)"
  zip_listing "$out/stale/dist" | cmp -s - "$out/kit.zip-files" || fail "the zip holds $what ($planted)"
done

# The example panel shows the default panel, byte for byte.
"$native/gaugehost" panel "$kit/panel.cfg" --headless --frames 2 -o "$out/cfg" >/dev/null 2>"$out/cfg.err" ||
  { fail "gaugehost panel dist/panel.cfg:"; cat "$out/cfg.err"; }
"$native/gaugehost" panel --headless --frames 2 -o "$out/default" >/dev/null 2>"$out/default.err" ||
  { fail "gaugehost panel:"; cat "$out/default.err"; }
[ ! -s "$out/cfg.err" ] || { fail "gaugehost panel dist/panel.cfg had something to say:"; cat "$out/cfg.err"; }
cmp -s "$out/cfg/window00.png" "$out/default/panel.png" || fail "dist/panel.cfg does not show the default panel's picture"

[ $status -eq 0 ] && echo "ok dist: $count gauges, the click, panel.cfg showing the default panel, all in the zip"
exit $status
