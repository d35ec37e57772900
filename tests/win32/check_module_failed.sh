#!/usr/bin/env bash
# A play that module code ends (a crash in a mouse callback, an update that
# never returns) leaves under gaugehost.exe what it leaves under the native
# host: exit 3, the run's log up to the line it ended in and a last line
# "MODULE FAILED: ...", and the JSON and JUnit reports it was asked for saying
# "module failed", each over the files of an earlier passing run.
#   check_module_failed.sh WIN32_BUILD CRASHING_GAU HANGING_GAU   exit 0 when every row does
set -uo pipefail
win32=$(cd "${1:?win32 build dir}" && pwd)
crashing=${2:?module crashing in its mouse callback}
hanging=${3:?module whose update never returns}
command -v wine >/dev/null 2>&1 || { echo "module failed: wine is not installed"; exit 1; }
[ -f "$win32/gaugehost.exe" ] || { echo "module failed: $win32/gaugehost.exe is missing"; exit 1; }
source "$(dirname "$0")/../platform/wine_prefix.sh"
work="$win32/module_failed"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
use_wine_prefix "$win32" "$work/wineboot.log"

status=0
fail() { echo "FAIL $1: $2"; status=1; }
# fixture|the line the run ended in|its number|how the message ends
while IFS='|' read -r module last line says; do
  name=$(basename "$module")
  rm -rf out earlier.json earlier.xml && mkdir out
  outputs=(-o "$(windows_path "$work/out")" --report earlier.json --junit earlier.xml)
  printf 'module %s\n' "$(windows_path "$module")" >earlier.scn
  wine "$win32/gaugehost.exe" play earlier.scn "${outputs[@]}" --no-pictures >out.txt 2>err.txt
  rc=$?
  [ "$rc" -eq 0 ] || { fail "$name" "the passing run: exit $rc"; continue; }
  printf 'module %s\nframes 1\nclick 5 5\nframes 1\n' "$(windows_path "$module")" >earlier.scn
  # The watchdog's limit: a second for the hang; for the crash, long enough
  # that a loaded machine's handling of it is never taken for a hang.
  timeout=60
  [ "$module" = "$hanging" ] && timeout=1
  wine "$win32/gaugehost.exe" --timeout $timeout play earlier.scn "${outputs[@]}" --no-pictures >out.txt 2>err.txt
  rc=$?
  tr -d '\r' <out/earlier.log >log.txt 2>/dev/null
  where="earlier.scn:$line: "
  failed="MODULE FAILED: ${where}module $(windows_path "$module") "
  before=$(grep -n -F -x "$where$last" log.txt | cut -d: -f1)
  final=$(tail -n 1 log.txt)
  if [ "$rc" -ne 3 ]; then
    fail "$name" "exit $rc (want 3)"
  elif [ -z "$before" ] || [ "$(wc -l <log.txt)" -ne $((before + 1)) ]; then
    fail "$name" "the log does not end on \"$where$last\" and one line after it"
  elif [ "${final#"$failed"}" = "$final" ] || [ "${final%"$says"}" = "$final" ]; then
    fail "$name" "the log's last line: $final"
  elif ! grep -q '"result": "module failed"' earlier.json || ! grep -q "\"line\": $line" earlier.json ||
    ! grep -q '"module_failed": 1' earlier.json; then
    fail "$name" "the JSON report: $(tr -d '\n' <earlier.json | head -c 300)"
  elif ! grep -q 'errors="1"' earlier.xml || ! grep -q -F "$says" earlier.xml; then
    fail "$name" "the JUnit report: $(tr -d '\n' <earlier.xml | head -c 300)"
  else
    echo "ok   $name: exit 3, the log ends \"$says\", both reports say so"
    continue
  fi
  sed 's/^/     /' err.txt | head -n 3
done <<ROWS
$crashing|click 5 5|3|in mouse callback of area 0
$hanging|frames 1|2|did not return within 1 s in update_routine
ROWS
exit $status
