#!/bin/sh
# Replays one fuzz target's seed corpus (fuzz/seeds.sh) and the inputs kept in
# tests/fuzz_regressions/inputs/TARGET through the build's replay_TARGET, the
# fuzzer's entry point without libFuzzer:
#
#   tests/fuzz_regressions/replay.sh BUILD_DIR TARGET
set -eu
build=$(cd "${1:?usage: replay.sh BUILD_DIR TARGET}" && pwd)
target=${2:?usage: replay.sh BUILD_DIR TARGET}
here=$(cd "$(dirname "$0")" && pwd)
seeds=$build/fuzz/replay-seeds/$target
"$here/../../fuzz/seeds.sh" "$build" "$target" "$seeds"
set -- "$seeds"
if [ -n "$(ls -A "$here/inputs/$target" 2>/dev/null | grep -v '^README' || true)" ]; then
  set -- "$@" "$here/inputs/$target"
fi
exec "$build/fuzz/replay_$target" "$@"
