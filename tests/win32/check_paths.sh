#!/usr/bin/env bash
# gaugehost.exe under wine takes the file names the native gaugehost takes and
# says the same about them: each row runs with the same arguments both ways
# (scenarios named by absolute and relative paths, with blanks, broken ones)
# and must print the same lines and end with the same exit code. The rows
# after them name the files as Windows writes them (backslashes, a drive
# letter), which only gaugehost.exe reads: it must print what the native host
# prints for the same file, the name as given.
#   check_paths.sh SOURCE_DIR NATIVE_BUILD WIN32_BUILD     exit 0 when every row agrees
set -uo pipefail
src=$(cd "${1:?source dir}" && pwd)
native=$(cd "${2:?native build dir}" && pwd)
win32=$(cd "${3:?win32 build dir}" && pwd)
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
  grep -Ev '^[0-9a-f]{4}:(err|warn|fixme):' w.raw >w.err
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

wineserver -k >/dev/null 2>&1 || true
exit $status
