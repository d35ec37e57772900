#!/usr/bin/env bash
# Copies of every .gau cut short (pe_inspect --cuts: in the headers, at both ends
# of each section's data, and evenly spaced) under the win32 host: each is
# refused with one line and exit 2, or loads whole, with the same `info` and the
# same lint reading (lint_probe.exe) as the module itself.
#   check_cut_short.sh WIN32_BUILD NATIVE_BUILD        exit 0 when every copy passes
set -uo pipefail
win32=$(cd "${1:?win32 build dir}" && pwd)
native=$(cd "${2:?native build dir}" && pwd)
command -v wine >/dev/null 2>&1 || { echo "cut-short: wine is not installed"; exit 1; }
host="$win32/gaugehost.exe"
probe="$win32/lint_probe.exe"
cuts="$native/pe_inspect"
for f in "$host" "$probe" "$cuts"; do
  [ -f "$f" ] || { echo "cut-short: $f is missing; build the native and win32 presets"; exit 1; }
done
source "$(dirname "$0")/../platform/wine_prefix.sh"
work="$win32/cut_short"
rm -rf "$work" && mkdir -p "$work"
use_wine_prefix "$win32" "$work/wineboot.log"

# Runs from the work folder, the copy under the module's own name there, so
# that the whole module and its cut copies print the same name.
check_module() {
  local gau=$1 name status=0 loaded=0 refused=0
  name=$(basename "$gau")
  local dir="$work/${name%.gau}"
  mkdir -p "$dir" && cd "$dir" || return 1
  cp "$gau" "$name"
  wine "$host" info "$name" >whole.info 2>whole.err || { echo "FAIL $name: the whole module does not load"; cat whole.err; return 1; }
  wine "$probe" "$name" >whole.lint 2>&1 || { echo "FAIL $name: lint_probe.exe failed on the whole module"; return 1; }
  local list
  list=$("$cuts" --cuts "$gau") || { echo "FAIL $name: no cuts"; return 1; }
  for cut in $list; do
    head -c "$cut" "$gau" >"$name"
    wine "$host" info "$name" >cut.info 2>cut.raw
    local rc=$?
    # Wine's own diagnostics (a thread id, then err:, warn: or fixme:) are not the host's.
    grep -Ev '^[0-9a-f]{4}:(err|warn|fixme):' cut.raw >cut.err
    if [ "$rc" -eq 2 ] && [ "$(wc -l <cut.err)" -eq 1 ] && grep -q "not a loadable module" cut.err; then
      refused=$((refused + 1))
    elif [ "$rc" -eq 0 ] && cmp -s cut.info whole.info && wine "$probe" "$name" >cut.lint 2>&1 &&
      cmp -s cut.lint whole.lint; then
      loaded=$((loaded + 1))
    else
      echo "FAIL $name cut to $cut bytes: exit $rc"
      sed 's/^/     /' cut.err | head -5
      status=1
    fi
  done
  [ "$status" -eq 0 ] && echo "ok   $name: $refused cut copies refused, $loaded loaded whole"
  return $status
}

status=0
count=0
for gau in "$win32"/modules/*.gau; do
  [ -f "$gau" ] || continue
  check_module "$gau" || status=1
  count=$((count + 1))
done
[ "$count" -gt 0 ] || { echo "FAIL: no .gau in $win32/modules"; status=1; }
wineserver -k >/dev/null 2>&1 || true
exit $status
