#!/usr/bin/env bash
# gaugehost.exe under wine takes the file names the native gaugehost takes and
# says the same about them: each row runs with the same arguments both ways
# (scenarios named by absolute and relative paths, with blanks, broken ones)
# and must print the same lines and end with the same exit code. The rows
# after them name the files as Windows writes them (backslashes, a drive
# letter), which only gaugehost.exe reads: it must print what the native host
# prints for the same file, the name as given. Last, every file gaugehost.exe
# takes or writes under a name outside the ANSI code page, and under a Latin-1
# one, must work as under a plain ASCII name and write the same files. The
# command a fuzz run prints to reproduce what it found (FUZZ_FIXTURE breaks an
# invariant) runs in cmd.exe as printed.
#   check_paths.sh SOURCE_DIR NATIVE_BUILD WIN32_BUILD FUZZ_FIXTURE     exit 0 when every row agrees
set -uo pipefail
# Wine reads the unix side (arguments, file names) in the locale's character
# set, UTF-8 here, and runs programs in en-US, whose ANSI code page is 1252:
# "café" fits in it, Greek, Polish and Japanese letters do not.
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE
src=$(cd "${1:?source dir}" && pwd)
native=$(cd "${2:?native build dir}" && pwd)
win32=$(cd "${3:?win32 build dir}" && pwd)
fuzz_fixture=${4:?fuzz fixture .gau}
command -v wine >/dev/null 2>&1 || { echo "paths: wine is not installed"; exit 1; }
for f in "$native/gaugehost" "$win32/gaugehost.exe"; do
  [ -f "$f" ] || { echo "paths: $f is missing; build the native and win32 presets"; exit 1; }
done
source "$src/tests/platform/wine_prefix.sh"
work="$win32/paths"
rm -rf "$work" && mkdir -p "$work/a folder/with blanks" && cd "$work" || exit 1
use_wine_prefix "$win32" "$work/wineboot.log"

blanks="$work/a folder/with blanks"
cp "$src/panels/scenarios/yoke.scn" "$blanks/yoke toggle.scn"
printf 'module yoketoggle\nfrobnicate 3\n' >"$blanks/bad.scn"
printf 'module yoketoggle\nclick 1 1\nexpect events 1\n' >"$blanks/fails.scn"
mkdir -p "$blanks/folder.scn"

# Runs gaugehost.exe, then its output without wine's own lines.
run_win32() {
  wine "$win32/gaugehost.exe" "$@" >w.out 2>w.raw
  echo $? >w.rc
  grep -aEv '^[0-9a-f]{4}:(err|warn|fixme):' w.raw >w.err
}
run_native() {
  "$native/gaugehost" "$@" >n.out 2>n.err
  echo $? >n.rc
}
# Compares the two runs, the native one's text with $1 written as $2.
compare() {
  local from=$1 to=$2 label=$3 same=1
  for part in out err rc; do
    if [ -n "$from" ]; then
      FROM="$from" TO="$to" perl -pe 's/\Q$ENV{FROM}\E/$ENV{TO}/g' "n.$part" >"n.$part.as"
    else
      cp "n.$part" "n.$part.as"
    fi
    cmp -s "n.$part.as" "w.$part" || same=0
  done
  if [ $same -eq 1 ]; then
    echo "ok   $label (exit $(cat w.rc))"
    return 0
  fi
  echo "FAIL $label: native exit $(cat n.rc), win32 exit $(cat w.rc)"
  for part in out err; do
    diff --label native --label win32 -u "n.$part.as" "w.$part" | sed 's/^/     /' | head -n 12
  done
  return 1
}

status=0
same_both_ways() {
  run_native "$@"
  run_win32 "$@"
  compare "" "" "$*" || status=1
}
same_both_ways play --no-pictures "$blanks/yoke toggle.scn"
same_both_ways play --no-pictures "a folder/with blanks/yoke toggle.scn"
same_both_ways play --no-pictures "$blanks/bad.scn"
same_both_ways play --no-pictures "$blanks/fails.scn"
same_both_ways play --no-pictures "$blanks/folder.scn"
same_both_ways play --no-pictures "$blanks/none.scn"
same_both_ways play --no-pictures "$blanks/yoke toggle.scn" -o "$work/out both"

# A panel.cfg made on Windows names its files in any case: both hosts find
# them, name each gauge as its module file is named, and place a module named
# in two cases once. A module named without its extension is each host's own.
mkdir -p "$work/case"
cp "$src/panels/scenarios/aircraft/main.bmp" "$work/case/Main.BMP"
printf '[Window00]\r\nfile=MAIN.bmp\r\ngauge00=HydPress!hydpress, 120, 10, 90\r\n' >"$work/case/panel.cfg"
printf 'panel panel.cfg\nframes 1\nexpect value hydpress:root/0 = 0\n' >"$work/case/case.scn"
printf '[Window00]\nfile=main.bmp\ngauge00=HydPress!hydpress, 120, 10, 90\n[Window01]\nfile=main.bmp\ngauge00=HYDPRESS!hydpress, 0, 0, 90\n' \
  >"$work/case/twice.cfg"
printf 'panel twice.cfg\nframes 1\n' >"$work/case/twice.scn"
cd "$work/case" || exit 1
same_both_ways play --no-pictures case.scn -o out
same_both_ways play --no-pictures twice.scn
# A module the gauges folder lacks: each host names the files it looked for
# in the order it looks (gaugehost.exe the .gau first).
printf '[Window00]\nfile=main.bmp\ngauge00=nothere!nothere, 0, 0\n' >"$work/case/lacks.cfg"
printf 'panel lacks.cfg\nframes 1\n' >"$work/case/lacks.scn"
run_native play --no-pictures lacks.scn --gauges .
run_win32 play --no-pictures lacks.scn --gauges .
if grep -qF 'no module named nothere in . (looked for nothere.so and nothere.gau)' n.err &&
   grep -qF 'no module named nothere in . (looked for nothere.gau and nothere.so)' w.err &&
   [ "$(cat n.rc)" = 2 ] && [ "$(cat w.rc)" = 2 ]; then
  echo "ok   a module the gauges folder lacks: each host names the files in the order it looks"
else
  echo "FAIL a module the gauges folder lacks: native exit $(cat n.rc), win32 exit $(cat w.rc)"
  cat n.err w.err | sed 's/^/     /' | head -n 4
  status=1
fi
# A gauges folder holding both builds of a module: each host takes its own.
mkdir -p both
cp "$native/modules/hydpress.so" "$win32/modules/hydpress.gau" both/
printf 'panel "Both builds"\nsize 300x300\ngauge hydpress at 0,0 size 100\n' >both.panel
printf 'panel both.panel\nframes 1\nexpect value hydpress:root/0 = 0\n' >layout.scn
same_both_ways play --no-pictures --gauges both case.scn -o out
same_both_ways play --no-pictures --gauges both layout.scn
cd "$work" || exit 1

# Windows names for the same files.
windows_name() {
  local p
  p=$(windows_path "$1")
  echo "${p//Z:\\/$2}"
}
for drive in 'Z:\' '\'; do
  for file in "yoke toggle.scn" bad.scn fails.scn none.scn; do
    name=$(windows_name "$blanks/$file" "$drive")
    run_native play --no-pictures "$blanks/$file"
    run_win32 play --no-pictures "$name"
    compare "$blanks/$file" "$name" "play --no-pictures $name" || status=1
  done
done

# A folder named from the root by two backslashes (\\?\Z:\..., as a network
# share's \\server\share\... is) is absolute: a panel.cfg's modules in a gauges
# folder so named, and a panel a scenario names so, are found as under Z:\.
wcase=$(windows_path "$work/case")
wmodules=$(windows_path "$win32/modules")
printf 'panel %s\\panel.cfg\nframes 1\nexpect value hydpress:root/0 = 0\n' "\\\\?\\$wcase" >"$work/case/rooted.scn"
run_win32 play --no-pictures "$wcase\\case.scn" --gauges "$wmodules"
for part in out err rc; do cp "w.$part" "p.$part"; done
run_win32 play --no-pictures "$wcase\\case.scn" --gauges "\\\\?\\$wmodules"
if [ "$(cat w.rc)" = 0 ] && cmp -s p.out w.out && cmp -s p.err w.err; then
  echo "ok   play case.scn --gauges \\\\?\\$wmodules: as with Z:\\ (exit 0)"
else
  echo "FAIL play case.scn --gauges \\\\?\\$wmodules: exit $(cat w.rc), with Z:\\ exit $(cat p.rc)"
  head -n 3 w.err | sed 's/^/     /'
  status=1
fi
run_win32 play --no-pictures "$wcase\\rooted.scn" --gauges "$wmodules"
if [ "$(cat w.rc)" = 0 ] && grep -q 'rooted.scn: passed (1 expectation, 1 frame)$' w.out; then
  echo "ok   a scenario's panel \\\\?\\$wcase\\panel.cfg (exit 0)"
else
  echo "FAIL a scenario's panel \\\\?\\$wcase\\panel.cfg: exit $(cat w.rc)"
  head -n 3 w.err | sed 's/^/     /'
  status=1
fi

# A name a scenario or panel gives, joined to the folder of its file given as
# Windows writes it, is named in one form, every separator a backslash: as the
# native host names it, the folder written so and each '/' after it a '\'.
joined="$work/joined/x"
mkdir -p "$joined/sub"
printf 'module ../gauges/none.gau\nframes 1\n' >"$joined/module.scn"
printf 'panel ../panels/none.cfg\nframes 1\n' >"$joined/panel.scn"
printf '[Window00]\r\nfile=..\\art/none.bmp\r\ngauge00=hydpress!hydpress, 0, 0\r\n' >"$joined/bitmap.cfg"
printf 'panel bitmap.cfg\nframes 1\n' >"$joined/bitmap.scn"
printf 'panel "Joined"\nsize 300x300\ngauge ../gauges/none.gau at 0,0\n' >"$joined/sub/joined.panel"
printf 'panel sub/joined.panel\nframes 1\n' >"$joined/layout.scn"
wjoined=$(windows_path "$joined")
for file in module.scn panel.scn bitmap.scn layout.scn; do
  run_native play --no-pictures "$joined/$file"
  run_win32 play --no-pictures "$wjoined\\$file"
  for part in out err rc; do
    FROM="$joined" TO="$wjoined" perl -pe 's{\Q$ENV{FROM}\E([^ )]*)}{my $rest = $1; $rest =~ tr|/|\\|; "$ENV{TO}$rest"}ge' \
      "n.$part" >"n.$part.as"
  done
  if cmp -s n.out.as w.out && cmp -s n.err.as w.err && cmp -s n.rc.as w.rc && [ "$(cat w.rc)" = 2 ]; then
    echo "ok   play --no-pictures $wjoined\\$file names the file it joins in one form (exit 2)"
  else
    echo "FAIL play --no-pictures $wjoined\\$file: native exit $(cat n.rc), win32 exit $(cat w.rc)"
    diff --label native --label win32 -u n.err.as w.err | sed 's/^/     /' | head -n 8
    status=1
  fi
done

# A gauges folder given with '/' (Z:/...): a module found in it is named in
# one form, for a panel.cfg and a layout file alike.
mkdir -p "$work/badg"
echo 'not a module' >"$work/badg/hydpress.gau"
printf '[Window00]\nfile=Main.BMP\ngauge00=hydpress!hydpress, 0, 0\n' >"$work/case/one.cfg"
printf 'panel one.cfg\nframes 1\n' >"$work/case/one-cfg.scn"
printf 'panel "One"\nsize 300x300\ngauge hydpress at 0,0\n' >"$work/case/one.panel"
printf 'panel one.panel\nframes 1\n' >"$work/case/one-panel.scn"
slashed="Z:$work/badg"
for file in one-cfg.scn one-panel.scn; do
  run_win32 play --no-pictures "case/$file" --gauges "$slashed"
  if [ "$(cat w.rc)" = 2 ] && grep -qF ": $(windows_path "$work/badg")\hydpress.gau: not a loadable module" w.err; then
    echo "ok   play case/$file --gauges $slashed names $(windows_path "$work/badg")\\hydpress.gau (exit 2)"
  else
    echo "FAIL play case/$file --gauges $slashed: exit $(cat w.rc)"
    head -n 2 w.err | sed 's/^/     /'
    status=1
  fi
done

# The run's log in an -o folder named with '/': the folder joined to its file
# name in one form too.
mkdir -p "out-o/sub/yoke toggle.log"
run_native play --no-pictures "$blanks/yoke toggle.scn" -o out-o/sub
run_win32 play --no-pictures "$blanks/yoke toggle.scn" -o out-o/sub
if [ "$(cat w.rc)" = 2 ] && [ "$(cat n.rc)" = 2 ] && [ "$(tr / '\\' <n.err)" = "$(cat w.err)" ] &&
   grep -qF 'out-o\sub\yoke toggle.log' w.err; then
  echo "ok   -o out-o/sub: its log named out-o\\sub\\yoke toggle.log (exit 2)"
else
  echo "FAIL -o out-o/sub: native exit $(cat n.rc), win32 exit $(cat w.rc)"
  cat n.err w.err | sed 's/^/     /' | head -n 4
  status=1
fi

# A fuzz run that breaks an invariant prints the command that reproduces it;
# in cmd.exe, as a batch file holding that line runs it, it replays the
# scenario it wrote into a folder with a blank (exit 1, the same invariant).
run_win32 play --fuzz 1 --steps 100 "$(windows_path "$fuzz_fixture")" -o "$(windows_path "$work/fuzz out")"
replay=$(sed -n 's/.*; \(gaugehost play .*\) reproduces it$/\1/p' w.err)
printf '@cd /d %s\r\n@%s\r\n' "$(windows_path "$win32")" "$replay" >replay.bat
wine cmd /c replay.bat >r.out 2>r.raw
rc=$?
if [ "$(cat w.rc)" = 1 ] && [ -n "$replay" ] && [ "$rc" = 1 ] &&
   cat r.out r.raw | grep -q 'fuzz-fuzz_events-1.scn:[0-9]*: invariant broken: key event 7777=0'; then
  echo "ok   the fuzz run's $replay runs in cmd.exe (exit 1)"
else
  echo "FAIL the fuzz run's replay: fuzz exit $(cat w.rc), the command '$replay' in cmd.exe exit $rc"
  grep -aEv '^[0-9a-f]{4}:(err|warn|fixme):' r.raw | cat - r.out | head -n 3 | sed 's/^/     /'
  status=1
fi

# An -o folder on a drive that is not there: the drive is named as the reason.
if [ ! -e "$WINEPREFIX/dosdevices/q:" ]; then
  run_win32 play --no-pictures "$blanks/yoke toggle.scn" -o 'Q:\out\sub'
  if [ "$(cat w.rc)" = 2 ] && [ "$(cat w.err)" = 'gaugehost: -o Q:\out\sub: cannot make the folder (Q:\ is not there)' ]; then
    echo "ok   -o Q:\\out\\sub on no drive Q: (exit 2)"
  else
    echo "FAIL -o Q:\\out\\sub on no drive Q:: exit $(cat w.rc)"
    head -n 2 w.err | sed 's/^/     /'
    status=1
  fi
fi

# Names in and outside the ANSI code page: a module, a scenario, a panel.cfg
# with its bitmap and gauges folder, output folders and reports under each
# name must give what the same files give under a plain ASCII name, the name
# as given (an ANSI program is handed '?' for a letter outside the code page,
# and finds no such file).
plain=ascii-name
named_files() {
  local n=$1 d="$work/names/$1"
  mkdir -p "$d/gauges-$n" "$d/aircraft-$n"
  cp "$win32/modules/yoketoggle.gau" "$d/$n.gau"
  sed "s/^module yoketoggle\$/module $n.gau/" "$src/panels/scenarios/yoke.scn" >"$d/$n.scn"
  for m in yoketoggle hydpress throttlequad; do cp "$win32/modules/$m.gau" "$d/gauges-$n/"; done
  cp "$src/panels/scenarios/aircraft/main.bmp" "$d/aircraft-$n/main-$n.bmp"
  cp "$src/panels/scenarios/aircraft/quadrant.bmp" "$d/aircraft-$n/"
  sed "s/^file=main.bmp/file=main-$n.bmp/" "$src/panels/scenarios/aircraft/panel.cfg" >"$d/aircraft-$n/panel.cfg"
  sed "s|^panel aircraft/panel.cfg|panel aircraft-$n/panel.cfg|" "$src/panels/scenarios/panel-cfg.scn" >"$d/cfg-$n.scn"
}
# The command of row $1 for the name $2, one word a line.
named_command() {
  local d="$work/names/$2" n=$2
  case $1 in
    info) printf '%s\n' info "$d/$n.gau" ;;
    info-json) printf '%s\n' info --json "$d/$n.gau" ;;
    info-tokens) printf '%s\n' info --tokens "$d/$n.gau" ;;
    info-missing) printf '%s\n' info "$d/none-$n.gau" ;;
    play) printf '%s\n' play --no-pictures "$d/$n.scn" -o "$d/out-$n" --report "$d/out-$n/$n.json" \
            --junit "$d/out-$n/$n.xml" ;;
    play-windows) printf '%s\n' play --no-pictures "$(windows_path "$d/$n.scn")" -o "$(windows_path "$d/win-$n")" ;;
    play-cfg) printf '%s\n' play --no-pictures "$d/cfg-$n.scn" --gauges "$d/gauges-$n" -o "$d/out-$n" ;;
    fuzz) printf '%s\n' play --fuzz 7 --steps 20 "$d/$n.gau" -o "$d/fuzz-$n" ;;
  esac
}
# The files row $1 writes for the name $2.
named_outputs() {
  case $1 in
    play) printf '%s\n' "out-$2/$2.log" "out-$2/$2.json" "out-$2/$2.xml" ;;
    play-windows) printf '%s\n' "win-$2/$2.log" ;;
    play-cfg) printf '%s\n' "out-$2/cfg-$2.log" ;;
  esac
}
rows="info info-json info-tokens info-missing play play-windows play-cfg fuzz"
named_files "$plain"
for row in $rows; do
  mapfile -t words < <(named_command "$row" "$plain")
  run_win32 "${words[@]}"
  for part in out err rc; do cp "w.$part" "plain-$row.$part"; done
done
for name in café 'Ωμέγα-Łódź-日本'; do
  named_files "$name"
  for row in $rows; do
    mapfile -t words < <(named_command "$row" "$name")
    run_win32 "${words[@]}"
    same=1 why=
    for part in out err rc; do
      FROM=$plain TO=$name perl -pe 's/\Q$ENV{FROM}\E/$ENV{TO}/g' "plain-$row.$part" >want
      cmp -s want "w.$part" || { same=0; why+=" $part"; }
    done
    while read -r file; do
      [ -n "$file" ] || continue
      FROM=$plain TO=$name perl -pe 's/\Q$ENV{FROM}\E/$ENV{TO}/g' "$work/names/$plain/${file//$name/$plain}" >want
      cmp -s want "$work/names/$name/$file" || { same=0; why+=" $file"; }
    done < <(named_outputs "$row" "$name")
    if [ $same -eq 1 ]; then
      echo "ok   $row under $name (exit $(cat w.rc))"
    else
      echo "FAIL $row under $name: differs from the plain name's in$why (exit $(cat w.rc))"
      head -n 3 w.err | sed 's/^/     /'
      status=1
    fi
  done
done
# A panel.cfg saved as ANSI (code page 1252), as older Windows programs save
# it, naming its bitmap under a Latin-1 name: read as the same panel.
d="$work/names/café"
iconv -f UTF-8 -t CP1252 "$d/aircraft-café/panel.cfg" >"$d/aircraft-café/ansi.cfg"
sed 's|/panel.cfg$|/ansi.cfg|' "$d/cfg-café.scn" >"$d/ansi-café.scn"
run_win32 play --no-pictures "$d/ansi-café.scn" --gauges "$d/gauges-café" -o "$d/out-café"
sed 's|cfg-café.scn|ansi-café.scn|g; s|/panel.cfg$|/ansi.cfg|' "$d/out-café/cfg-café.log" >want
if [ "$(cat w.rc)" = 0 ] && ! cmp -s "$d/aircraft-café/panel.cfg" "$d/aircraft-café/ansi.cfg" &&
   cmp -s want "$d/out-café/ansi-café.log"; then
  echo "ok   a panel.cfg saved as ANSI naming main-café.bmp"
else
  echo "FAIL a panel.cfg saved as ANSI naming main-café.bmp: exit $(cat w.rc), or a log other than the UTF-8 file's"
  head -n 3 w.err | sed 's/^/     /'
  status=1
fi
# It is read with a note naming its first line that is not UTF-8, and a bitmap
# such a file names that is not there is named in UTF-8, by both hosts alike.
line=$(grep -n 'café' "$d/aircraft-café/panel.cfg" | head -n 1 | cut -d: -f1)
if grep -qF "ansi.cfg:$line: not UTF-8 text (byte 0xE9 on this line); read in the ANSI code page (1252), as the simulator reads it" w.err; then
  echo "ok   the ANSI panel.cfg's note names line $line and byte 0xE9"
else
  echo "FAIL the ANSI panel.cfg: no note naming line $line and byte 0xE9 in:"
  head -n 3 w.err | sed 's/^/     /'
  status=1
fi
LC_ALL=C sed 's/^file=main-caf/file=manque-caf/' "$d/aircraft-café/ansi.cfg" >"$d/aircraft-café/ansi-missing.cfg"
sed 's|/panel.cfg$|/ansi-missing.cfg|' "$d/cfg-café.scn" >"$d/missing-café.scn"
run_native play --no-pictures "$d/missing-café.scn" --gauges "$native/modules"
run_win32 play --no-pictures "$d/missing-café.scn" --gauges "$d/gauges-café"
want="ansi-missing.cfg:$line: file=manque-café.bmp: no such bitmap ("
if [ "$(cat n.rc)" = 2 ] && [ "$(cat w.rc)" = 2 ] && grep -qF "$want" n.err && grep -qF "$want" w.err &&
   grep -q 'manque-café.bmp)$' n.err && grep -q 'manque-café.bmp)$' w.err; then
  echo "ok   a missing bitmap of an ANSI panel.cfg named in UTF-8 by both hosts (exit 2)"
else
  echo "FAIL a missing bitmap of an ANSI panel.cfg: native exit $(cat n.rc), win32 exit $(cat w.rc), want both 2 with ...$want...manque-café.bmp)"
  head -n 2 n.err w.err | sed 's/^/     /'
  status=1
fi

wineserver -k >/dev/null 2>&1 || true
exit $status
