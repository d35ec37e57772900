#!/usr/bin/env bash
# Runs the cross-target probe over every module of the native build and, under
# wine, over the matching .gau of the win32 build, and diffs the two outputs.
# The .gau runs three times: with the runtime's x87 precision control (64-bit
# mantissas), with the Windows default (53 bits) and with what a Direct3D host
# sets (24 bits); a module whose results moved with the host's FPU state would
# differ in one of them.
# With a PulseAudio server (tests/platform/with_pulse.sh), the first run of the
# engine start panel also gives its sound player a main window and the simulator
# folder, and reports whether a switch return played its click (that line is
# the win32 side's alone; the diff is unchanged by it).
#   run.sh NATIVE_BUILD WIN32_BUILD        exit 0 when every pair is identical
set -uo pipefail
native=$(cd "${1:?native build dir}" && pwd)
win32=$(cd "${2:?win32 build dir}" && pwd)
probe="$native/crosscheck_probe"
probe_exe="$win32/crosscheck_probe.exe"

if ! command -v wine >/dev/null 2>&1; then
  echo "crosscheck: wine is not installed; './gaugeset.sh test' installs it (wine wine32:i386)"
  exit 1
fi
for f in "$probe" "$probe_exe"; do
  [ -f "$f" ] || { echo "crosscheck: $f is missing; build the native and win32 presets"; exit 1; }
done

# A private prefix beside the win32 build; wine's null graphics driver serves
# the windows a module may look for without a display, and its sound goes to
# PulseAudio only.
out="$win32/crosscheck"
mkdir -p "$out"
source "$(dirname "$0")/../platform/wine_prefix.sh"
use_wine_prefix "$win32" "$out/wineboot.log"
# The simulator folder of the sound check, as the simulator's own C:\ holds it.
sound_check=()
if [ -f "$native/sim/Sound/kelvo_solenoid.wav" ] && command -v pactl >/dev/null 2>&1 && pactl info >/dev/null 2>&1
then
  mkdir -p "$WINEPREFIX/drive_c/sim/Sound"
  cp "$native/sim/Sound/kelvo_solenoid.wav" "$WINEPREFIX/drive_c/sim/Sound/"
  sound_check=(--sound-check 'C:\sim')
fi

status=0
count=0
for so in "$native"/modules/*.so; do
  [ -e "$so" ] || continue
  module=$(basename "$so" .so)
  count=$((count + 1))
  gau=$(find "$win32/gauges" -name "$module.gau" | head -n 1)
  if [ -z "$gau" ]; then
    echo "FAIL $module: no $module.gau in $win32/gauges"
    status=1
    continue
  fi
  "$probe" "$so" >"$out/$module.native.txt" 2>"$out/$module.native.err"
  native_rc=$?
  failed=0
  for x87 in runtime 53 24; do
    args=()
    [ "$x87" = runtime ] || args=(--x87 "$x87")
    [ "$module" = enginestart ] && [ "$x87" = runtime ] && args+=("${sound_check[@]}")
    result="$out/$module.win32-$x87.txt"
    wine "$probe_exe" "$(windows_path "$gau")" "${args[@]}" >"$result" 2>"$out/$module.win32-$x87.err"
    win32_rc=$?
    if [ $native_rc -ne 0 ] || [ $win32_rc -ne 0 ]; then
      echo "FAIL $module (x87 $x87): probe exit codes native $native_rc, win32 $win32_rc"
      cat "$out/$module.native.err" "$out/$module.win32-$x87.err" | sed 's/^/     /' | head -n 20
      failed=1
    fi
    if ! diff -u -F "^case " --label "$module.so" --label "$module.gau (x87 $x87)" "$out/$module.native.txt" "$result" \
        >"$out/$module.win32-$x87.diff"; then
      echo "FAIL $module (x87 $x87): the outputs differ"
      head -n 200 "$out/$module.win32-$x87.diff"
      lines=$(wc -l <"$out/$module.win32-$x87.diff")
      [ "$lines" -le 200 ] || echo "     ... $lines lines in all: $out/$module.win32-$x87.diff"
      failed=1
    fi
    if [ ${#args[@]} -gt 0 ] && [ "${args[0]}" = --sound-check ]; then
      report=$(grep '^sound check:' "$out/$module.win32-$x87.err" || echo "sound check: no report")
      echo "     $module.gau ${report}"
      case "$report" in *"played its click"*) ;; *) failed=1 ;; esac
    fi
  done
  if [ "$module" = enginestart ] && [ ${#sound_check[@]} -eq 0 ]; then
    echo "     $module.gau sound check skipped: no PulseAudio server (tests/platform/with_pulse.sh starts one)"
  fi
  if [ $failed -eq 0 ]; then
    echo "ok $module"
  else
    status=1
  fi
done
# Stop the wine server of the private prefix.
wineserver -k >/dev/null 2>&1 || true
[ "$count" -gt 0 ] || { echo "FAIL: no modules in $native/modules"; exit 1; }
exit $status
