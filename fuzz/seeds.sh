#!/bin/sh
# Writes the seed corpus of one fuzz target into a folder (emptied first):
#
#   fuzz/seeds.sh BUILD_DIR TARGET OUT_DIR
#
# The seeds come from the repository and the build: the shipped panels and
# scenarios, the painted bitmaps (whole BMP files and, without their 14-byte
# file header, as resource DIBs), the generated click, and for the loader the
# real modules whole, their headers alone, and files that are not modules. fuzz/run.sh seeds the
# fuzzers with them; tests/fuzz_regressions replays them.
set -eu
build=$(cd "${1:?usage: fuzz/seeds.sh BUILD_DIR TARGET OUT_DIR}" && pwd)
target=${2:?usage: fuzz/seeds.sh BUILD_DIR TARGET OUT_DIR}
out=${3:?usage: fuzz/seeds.sh BUILD_DIR TARGET OUT_DIR}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$out"
mkdir -p "$out"

copy() {  # copy FILE...: the files that exist
  for f in "$@"; do
    if [ -f "$f" ]; then cp "$f" "$out/"; fi
  done
}

case $target in
  dib)
    for f in "$build"/resources/*/*.bmp; do
      [ -f "$f" ] || continue
      name=$(basename "$(dirname "$f")")-$(basename "$f" .bmp)
      cp "$f" "$out/$name.bmp"
      tail -c +15 "$f" > "$out/$name.dib"
    done ;;
  bmp) copy "$build"/resources/*/*.bmp ;;
  scenario) copy "$source_dir"/panels/scenarios/*.scn ;;
  panel) copy "$source_dir"/panels/*.panel ;;
  panel_cfg)
    # The panel builder's kit's example, made from the default panel.
    "$build/gaugeset_kit" "$source_dir/panels/default.panel" "$out/kit" >/dev/null
    cp "$out/kit/panel.cfg" "$out/"
    rm -rf "$out/kit" ;;
  mmio|sound) copy "$build"/sim/Sound/*.wav ;;
  loader)
    copy "$build"/modules/*.so "$source_dir"/panels/default.panel "$build"/sim/Sound/*.wav
    first=$(ls "$build"/modules/*.so | head -n 1)
    head -c 64 "$first" > "$out/elf-header.so"
    head -c 4096 "$first" > "$out/elf-headers.so"
    printf 'MZ\220\000' > "$out/windows.gau" ;;
  *) echo "seeds.sh: unknown target $target" >&2; exit 2 ;;
esac
if [ -z "$(ls -A "$out")" ]; then
  echo "seeds.sh: no seeds for $target under $build (is it built?)" >&2
  exit 2
fi
