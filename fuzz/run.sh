#!/bin/sh
# Runs the fuzzers of a build made with -DGAUGESET_FUZZ=ON (see README.md).
#
#   fuzz/run.sh BUILD_DIR [SECONDS] [TARGET...]
#
# TARGET is dib, bmp, scenario, panel, panel_cfg, mmio, sound or loader (default: all), each run
# for SECONDS (default 150). Seeds come from fuzz/seeds.sh (the repository's
# panels and scenarios, the build's painted bitmaps, sound file and modules).
# The growing corpus stays in BUILD_DIR/fuzz/corpus/TARGET; crashing inputs land
# in BUILD_DIR/fuzz/crashes/TARGET/ and make the script exit with 1.
set -eu

build=$(cd "${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS] [TARGET...]}" && pwd)
shift
seconds=150
case "${1:-}" in
  ''|*[!0-9]*) ;;
  *) seconds=$1; shift ;;
esac
source_dir=$(cd "$(dirname "$0")/.." && pwd)
targets=${*:-dib bmp scenario panel panel_cfg mmio sound loader}
work=$build/fuzz

status=0
for t in $targets; do
  exe=$work/fuzz_$t
  if [ ! -x "$exe" ]; then
    echo "run.sh: $exe is not built (cmake --build $build --target fuzzers)" >&2
    exit 2
  fi
  "$source_dir/fuzz/seeds.sh" "$build" "$t" "$work/seeds/$t"
  dict=
  extra=
  case $t in
    dib|bmp) dict=dib.dict ;;
    scenario) dict=scenario.dict ;;
    panel) dict=panel.dict ;;
    panel_cfg) dict=panel_cfg.dict ;;
    mmio|sound) dict=riff.dict ;;
    loader)
      # Whole modules are seeds: inputs may be a little larger than the largest.
      largest=$(wc -c "$work"/seeds/loader/* | sort -n | tail -n 2 | head -n 1 | awk '{print $1}')
      extra=-max_len=$((largest + 4096)) ;;
  esac
  mkdir -p "$work/corpus/$t" "$work/crashes/$t"
  echo "== fuzz_$t for ${seconds}s"
  set +e
  "$exe" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
    ${dict:+-dict="$source_dir/fuzz/dicts/$dict"} $extra \
    -artifact_prefix="$work/crashes/$t/" "$work/corpus/$t" "$work/seeds/$t" \
    > "$work/$t.log" 2>&1
  code=$?
  set -e
  grep -E '^(stat::|#[0-9]+ +DONE)' "$work/$t.log" || true
  if [ $code -ne 0 ]; then
    echo "fuzz_$t stopped with $code: see $work/$t.log and $work/crashes/$t/"
    echo "  once mended, keep the input: cp $work/crashes/$t/* $source_dir/tests/fuzz_regressions/inputs/$t/"
    status=1
  fi
done
exit $status
