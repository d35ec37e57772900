#!/bin/sh
# Runs the fuzzers of a build made with -DGAUGESET_FUZZ=ON (see README.md).
#
#   fuzz/run.sh BUILD_DIR [SECONDS] [TARGET...]
#
# TARGET is dib, bmp, scenario, panel, panel_cfg, mmio, sound or loader (default: all), each run
# for SECONDS (default 150). Seeds come from the repository's panels and
# scenarios and from the build's painted bitmaps, sound file and modules. The
# growing corpus stays in BUILD_DIR/fuzz/corpus/TARGET; crashing inputs land in
# BUILD_DIR/fuzz/crashes/TARGET/ and make the script exit with 1.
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

seed() {  # seed TARGET FILE...: copies the files that exist into the seed folder
  dir=$work/seeds/$1
  shift
  mkdir -p "$dir"
  for f in "$@"; do
    if [ -f "$f" ]; then cp "$f" "$dir/"; fi
  done
}

status=0
for t in $targets; do
  exe=$work/fuzz_$t
  if [ ! -x "$exe" ]; then
    echo "run.sh: $exe is not built (cmake --build $build --target fuzzers)" >&2
    exit 2
  fi
  rm -rf "$work/seeds/$t"
  dict=
  extra=
  case $t in
    dib)
      seed dib "$build"/resources/*/*.bmp
      # Resource bitmaps: the same DIBs without their 14-byte file header.
      for f in "$build"/resources/*/*.bmp; do
        [ -f "$f" ] || continue
        name=$(basename "$(dirname "$f")")-$(basename "$f" .bmp)
        tail -c +15 "$f" > "$work/seeds/dib/$name.dib"
      done
      dict=dib.dict ;;
    bmp) seed bmp "$build"/resources/*/*.bmp; dict=dib.dict ;;
    scenario) seed scenario "$source_dir"/panels/scenarios/*.scn; dict=scenario.dict ;;
    panel) seed panel "$source_dir"/panels/*.panel; dict=panel.dict ;;
    panel_cfg)
      # The panel builder's kit's example, made from the default panel.
      mkdir -p "$work/seeds/panel_cfg"
      "$build/gaugeset_kit" "$source_dir/panels/default.panel" "$work/seeds/panel_cfg-kit" >/dev/null
      cp "$work/seeds/panel_cfg-kit/panel.cfg" "$work/seeds/panel_cfg/"
      dict=panel_cfg.dict ;;
    mmio|sound) seed "$t" "$build"/sim/Sound/*.wav; dict=riff.dict ;;
    loader)
      # Files that are not modules, and a module's headers alone (cut short).
      # Whole modules are left out: a shared library damaged inside, yet
      # complete, is code the dynamic loader trusts (README.md).
      seed loader "$source_dir"/panels/default.panel "$build"/sim/Sound/*.wav \
        "$build"/resources/yoketoggle/*.bmp
      head -c 64 "$build"/modules/yoketoggle.so > "$work/seeds/loader/elf-header.so"
      head -c 4096 "$build"/modules/yoketoggle.so > "$work/seeds/loader/elf-headers.so"
      printf 'MZ\220\000' > "$work/seeds/loader/windows.gau"
      extra=-max_len=8192 ;;
    *) echo "run.sh: unknown target $t" >&2; exit 2 ;;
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
    status=1
  fi
done
exit $status
