#!/usr/bin/env bash
# Checks every module of the native build has its .gau in the win32 build: a PE32
# DLL exporting exactly Linkage and ImportTable, with the painted 8-bit bitmaps.
#   check_modules.sh WIN32_BUILD_DIR [NATIVE_BUILD_DIR]
set -euo pipefail
win32=${1:?win32 build dir}
native=${2:-$(dirname "$win32")/native}
status=0
count=0
for so in "$native"/modules/*.so; do
  module=$(basename "$so" .so)
  gau=$(find "$win32/gauges" -name "$module.gau" | head -n 1)
  if [ -z "$gau" ]; then
    echo "FAIL $module: no $module.gau in $win32"
    status=1
    continue
  fi
  if out=$("$native/pe_inspect" "$gau" "$native/resources/$module" 2>&1); then
    echo "ok   $module.gau: $(echo "$out" | grep -c '^bitmap') bitmaps, exports $(echo "$out" | grep '^export' | cut -d' ' -f2 | tr '\n' ' ')"
  else
    echo "FAIL $module.gau"
    echo "$out" | sed 's/^/     /'
    status=1
  fi
  count=$((count + 1))
done
[ "$count" -gt 0 ] || { echo "FAIL: no modules found in $native/modules"; exit 1; }
exit $status
