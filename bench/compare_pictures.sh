#!/usr/bin/env bash
# Renders the same pictures with two native builds and compares them byte for byte: every module at
# six sizes by day and night, the default panel by day and night, and the snapshots of every shipped
# scenario. For changes to the drawing code, which must leave every picture as it was.
#   bench/compare_pictures.sh OLD_BUILD NEW_BUILD     (e.g. /tmp/before build/native)
# Exit 0 when every picture is the same and both builds made the same set.
set -u
if [ $# -ne 2 ] || [ ! -x "$1/gaugehost" ] || [ ! -x "$2/gaugehost" ]; then
  echo "usage: $0 OLD_BUILD NEW_BUILD (two native build folders, each with its gaugehost)" >&2
  exit 2
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
old=$(cd "$1" && pwd) new=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render_all() {  # BUILD OUT
  local build=$1 out=$2 module name size night scenario
  mkdir -p "$out"
  for module in "$build"/modules/*.so; do
    name=$(basename "$module" .so)
    for size in design 50 100 200 400 1000; do
      for night in day night; do
        local args=(--frames 3)
        [ "$size" != design ] && args+=(--size "$size")
        [ "$night" = night ] && args+=(--night)
        "$build/gaugehost" render "$module" "${args[@]}" -o "$out/$name-$size-$night.png" >/dev/null 2>&1
      done
    done
  done
  "$build/gaugehost" panel --headless -o "$out/panel-day" >/dev/null 2>&1
  "$build/gaugehost" panel --headless --night -o "$out/panel-night" >/dev/null 2>&1
  for scenario in "$repo"/panels/scenarios/*.scn "$repo"/panels/scenarios/golden/*.scn; do
    (cd "$(dirname "$scenario")" &&
      "$build/gaugehost" play "$scenario" -o "$out/play-$(basename "$scenario" .scn)" >/dev/null 2>&1)
  done
}

echo "rendering with $old"
render_all "$old" "$work/old"
echo "rendering with $new"
render_all "$new" "$work/new"
(cd "$work/old" && find . -name '*.png' | sort) >"$work/old.list"
(cd "$work/new" && find . -name '*.png' | sort) >"$work/new.list"
differ=0
while IFS= read -r picture; do
  if [ -f "$work/new/$picture" ] && ! cmp -s "$work/old/$picture" "$work/new/$picture"; then
    echo "differs: ${picture#./}"
    differ=$((differ + 1))
  fi
done <"$work/old.list"
if ! cmp -s "$work/old.list" "$work/new.list"; then
  echo "the builds made different sets of pictures:"
  diff "$work/old.list" "$work/new.list" | grep '^[<>]'
  differ=$((differ + 1))
fi
echo "$(wc -l <"$work/old.list") pictures, $differ differences"
[ "$differ" -eq 0 ]
