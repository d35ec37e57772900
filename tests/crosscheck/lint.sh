#!/usr/bin/env bash
# Lints every module of the native build and, under wine, the matching .gau of
# the win32 build (lint_probe), and requires that both read the same records
# and mouse list and that neither finds a problem.
#   lint.sh NATIVE_BUILD WIN32_BUILD        exit 0 when every pair is clean and identical
set -uo pipefail
native=$(cd "${1:?native build dir}" && pwd)
win32=$(cd "${2:?win32 build dir}" && pwd)
probe="$native/lint_probe"
probe_exe="$win32/lint_probe.exe"
command -v wine >/dev/null 2>&1 || { echo "lint: wine is not installed"; exit 1; }
for f in "$probe" "$probe_exe"; do
  [ -f "$f" ] || { echo "lint: $f is missing; build the native and win32 presets"; exit 1; }
done
# The crosscheck's private prefix (run.sh makes it; this test runs after it).
export WINEPREFIX="$win32/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/system.reg" ] || wineboot --init >/dev/null 2>&1
out="$win32/lint"
mkdir -p "$out"
windows_path() { local p="Z:$1"; echo "${p//\//\\}"; }

status=0
for so in "$native"/modules/*.so; do
  module=$(basename "$so" .so)
  gau=$(find "$win32/gauges" -name "$module.gau" | head -n 1)
  [ -n "$gau" ] || { echo "FAIL $module: no $module.gau"; status=1; continue; }
  "$probe" "$so" >"$out/$module.native.txt" 2>&1 || { echo "FAIL $module: native lint_probe failed"; status=1; }
  wine "$probe_exe" "$(windows_path "$gau")" >"$out/$module.win32.txt" 2>&1 ||
    { echo "FAIL $module: lint_probe.exe failed"; status=1; }
  tr -d '\r' <"$out/$module.win32.txt" >"$out/$module.win32.unix.txt"
  if ! diff -u --label "$module.so" --label "$module.gau" "$out/$module.native.txt" "$out/$module.win32.unix.txt"; then
    echo "FAIL $module: the two targets read different records"
    status=1
  elif grep -v '^mouse list:' "$out/$module.native.txt" | grep -q .; then
    echo "FAIL $module: findings"
    grep -v '^mouse list:' "$out/$module.native.txt"
    status=1
  else
    echo "ok $module $(cat "$out/$module.native.txt")"
  fi
done
wineserver -k >/dev/null 2>&1 || true
exit $status
