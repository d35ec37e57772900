#!/usr/bin/env bash
# Checks that each .gau of the win32 build is rebuilt when the native build
# repaints one of its bitmaps: the module's resource script and every bitmap
# file the script names must be among the .gau's build inputs (explicit or
# implicit, order-only inputs do not count), followed through the build graph
# as ninja sees it. Nothing is built or touched.
#   check_resource_deps.sh NINJA WIN32_BUILD_DIR NATIVE_BUILD_DIR
set -euo pipefail
ninja=${1:?ninja program}
win32=$(cd "${2:?win32 build dir}" && pwd)
native=$(cd "${3:?native build dir}" && pwd)

# The inputs of one build target that make it out of date when they change.
direct_inputs() {
  "$ninja" -C "$win32" -t query "$1" 2>/dev/null | awk '
    /^  input:/ { inside = 1; next }
    /^  [a-z]/  { inside = 0 }
    inside && /^    / {
      sub(/^    /, "")
      if ($0 ~ /^\|\| /) next
      sub(/^\| /, "")
      print
    }'
}

# Every file and target whose change rebuilds $1, $1 included.
all_inputs() {
  local -A seen=()
  local queue=("$1") node input
  while [ ${#queue[@]} -gt 0 ]; do
    node=${queue[0]}
    queue=("${queue[@]:1}")
    if [ -n "${seen[$node]:-}" ]; then continue; fi
    seen[$node]=1
    echo "$node"
    while IFS= read -r input; do
      if [ -n "$input" ]; then queue+=("$input"); fi
    done < <(direct_inputs "$node")
  done
}

status=0
count=0
for so in "$native"/modules/*.so; do
  [ -e "$so" ] || continue
  module=$(basename "$so" .so)
  count=$((count + 1))
  gau=$(find "$win32/gauges" -name "$module.gau" | head -n 1)
  rc="$native/resources/$module/$module.rc"
  if [ -z "$gau" ] || [ ! -f "$rc" ]; then
    echo "FAIL $module: no $module.gau in $win32/gauges or no $rc"
    status=1
    continue
  fi
  inputs=$(all_inputs "${gau#"$win32"/}")
  # The script itself, then each file it names.
  wanted=("$rc")
  while IFS= read -r file; do
    wanted+=("$file")
  done < <(grep -o '"[^"]*"' "$rc" | tr -d '"')
  if [ ${#wanted[@]} -lt 2 ]; then
    echo "FAIL $module: $rc names no bitmap"
    status=1
    continue
  fi
  missing=()
  for file in "${wanted[@]}"; do
    if ! grep -qxF -- "$file" <<<"$inputs"; then missing+=("$file"); fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    echo "ok   $module.gau: rebuilt by its resource script and its $(( ${#wanted[@]} - 1 )) bitmaps"
  else
    for file in "${missing[@]}"; do
      echo "FAIL $module.gau: $file is not among its build inputs; a change to it ships a stale module"
    done
    status=1
  fi
done
[ "$count" -gt 0 ] || { echo "FAIL: no modules found in $native/modules"; exit 1; }
exit $status
