#!/usr/bin/env bash
# Set-up, build and run in one place.
#   ./gaugeset.sh panel   install what is missing, build, render the default panel into out/
#   ./gaugeset.sh test    install what is missing, build native, asan and win32, run every test
#   ./gaugeset.sh build   install and build the native preset only
#   ./gaugeset.sh fuzz [SECONDS] [TARGET...]   build the fuzzers with clang into build/fuzz and run them
#   ./gaugeset.sh reliability [SECONDS]   the long runs of docs/reliability.md: load cycles, every fuzzer
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# Fonts: Liberation 2 gives Sans and Mono, Liberation 1 the Sans Narrow that 2 dropped, DejaVu
# the renderer's fallbacks. pixman and Google Benchmark serve bench/; pulseaudio and pactl
# (pulseaudio-utils) the sound tests' private daemon.
native_packages=(cmake ninja-build pkg-config g++ libgtest-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libpng-dev libfreetype-dev libpixman-1-dev libsdl2-dev libimgui-dev
  fonts-liberation fonts-liberation2 fonts-dejavu-core pulseaudio pulseaudio-utils libpulse-dev)
test_packages=(g++-mingw-w64-i686 gcc-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-i686-dev
  xvfb xdotool)
wine_packages=(wine wine32:i386 libpulse0:i386)
fuzz_packages=(clang libclang-rt-14-dev)

# install_missing [--with-recommends] PACKAGE...
install_missing() {
  local recommends=--no-install-recommends
  if [ "${1:-}" = --with-recommends ]; then
    recommends=""
    shift
  fi
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $recommends "${missing[@]}" >/dev/null
}

# 32-bit wine runs the .gau modules: the i386 architecture first, then the packages.
install_wine() {
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "== adding the i386 architecture"
    $sudo dpkg --add-architecture i386
  fi
  # Wine as its packagers intend it, with the libraries it recommends.
  install_missing --with-recommends "${wine_packages[@]}"
}

build_preset() {
  echo "== building preset $1"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

case "${1:-}" in
  build)
    install_missing "${native_packages[@]}"
    build_preset native
    ;;
  panel)
    install_missing "${native_packages[@]}"
    build_preset native
    shift
    "$root/build/native/gaugehost" panel --headless -o "$root/out" "$@"
    ;;
  test)
    install_missing "${native_packages[@]}" "${test_packages[@]}"
    install_wine
    build_preset native
    build_preset asan
    build_preset win32
    # A private PulseAudio daemon with a null sink gives the sound tests a device.
    pulse="$root/tests/platform/with_pulse.sh"
    echo "== native tests"
    "$pulse" ctest --preset native -j "$jobs"
    echo "== asan tests"
    "$pulse" ctest --preset asan -j "$jobs"
    # The .gau checks and the cross-target check under wine (which starts its own daemon).
    echo "== win32 tests"
    ctest --preset win32 -j "$jobs"
    echo "== all tests passed"
    ;;
  fuzz)
    install_missing "${native_packages[@]}" "${fuzz_packages[@]}"
    shift
    CXX=clang++ CC=clang cmake --preset asan -B "$root/build/fuzz" -DGAUGESET_FUZZ=ON >/dev/null
    cmake --build "$root/build/fuzz" -j "$jobs" --target fuzzers
    "$root/fuzz/run.sh" "$root/build/fuzz" "$@"
    ;;
  reliability)
    # 1000 load/unload cycles of every module (memory growth), then every
    # fuzzer for SECONDS (default 600) each; the figures go in docs/reliability.md.
    install_missing "${native_packages[@]}" "${fuzz_packages[@]}"
    shift
    seconds=${1:-600}
    build_preset native
    echo "== load cycles"
    "$root/build/native/tests/reliability/load_cycles" 1000
    CXX=clang++ CC=clang cmake --preset asan -B "$root/build/fuzz" -DGAUGESET_FUZZ=ON >/dev/null
    cmake --build "$root/build/fuzz" -j "$jobs" --target fuzzers
    "$root/fuzz/run.sh" "$root/build/fuzz" "$seconds"
    ;;
  *)
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
