#!/usr/bin/env bash
# Scenario parity: every shipped scenario (panels/scenarios/*.scn, and the golden
# ones in panels/scenarios/golden/) runs twice, natively on the .so modules with
# gaugehost and under 32-bit wine on the .gau modules with gaugehost.exe, both
# with --no-pictures (the win32 build has no renderer; snapshots and pixel
# expectations are logged as not done, on both sides). The two logs, which list
# under each scenario line what it changed (events, tokens, element values,
# texts and flags, sounds started), must be identical, and so must the exit
# codes. A difference is shown as a diff without context, each hunk headed by
# the scenario line its change belongs to.
#
# The win32 runs find the simulator as the simulator's own panel would: a real
# hidden main window of class "FS98MAIN" (gaugehost.exe's), the registry key
# this script sets, naming the native build's simulator folder, and wine's
# DirectSound on the PulseAudio null sink (tests/platform/with_pulse.sh). What a
# scenario that starts a sound plays is recorded from the sink's monitor and
# must be the click the folder holds, once for each sound started.
#   run.sh SOURCE_DIR NATIVE_BUILD WIN32_BUILD      exit 0 when every pair agrees
set -uo pipefail
src=$(cd "${1:?source dir}" && pwd)
native=$(cd "${2:?native build dir}" && pwd)
win32=$(cd "${3:?win32 build dir}" && pwd)
host="$native/gaugehost"
host_exe="$win32/gaugehost.exe"
checker="$native/click_check"
click="$native/sim/Sound/kelvo_solenoid.wav"

if ! command -v wine >/dev/null 2>&1; then
  echo "parity: wine is not installed; './gaugeset.sh test' installs it (wine wine32:i386)"
  exit 1
fi
for f in "$host" "$host_exe" "$checker" "$click"; do
  [ -f "$f" ] || { echo "parity: $f is missing; build the native and win32 presets"; exit 1; }
done
if ! command -v parec >/dev/null 2>&1 || ! pactl info >/dev/null 2>&1; then
  echo "parity: no PulseAudio server; run under tests/platform/with_pulse.sh (pulseaudio, pulseaudio-utils)"
  exit 1
fi

out="$win32/parity"
rm -rf "$out"
mkdir -p "$out/native" "$out/win32"
source "$src/tests/platform/wine_prefix.sh"
use_wine_prefix "$win32" "$out/wineboot.log"
key='HKLM\SOFTWARE\Microsoft\Microsoft Games\Flight Simulator\7.0'
wine reg add "$key" /v PlayerName /d parity /f >/dev/null 2>&1
wine reg add "$key" /v path /d "$(windows_path "$native/sim")" /f >/dev/null 2>&1

# Records the null sink's monitor into $1 until stop_recording; returns once
# sound is arriving (the monitor gives silence all the time). The bounds of
# the waits are for a recorder that hangs: a loaded machine may take seconds.
recording=""
start_recording() {
  parec -d nullsink.monitor --file-format=wav --format=s16le --channels=1 --rate=44100 --latency-msec=20 "$1" &
  recording=$!
  for _ in $(seq 1 600); do
    [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -gt 8000 ] && return 0
    sleep 0.05
  done
  echo "parity: the recording of nullsink.monitor does not start"
  return 1
}
# Lets a quarter second more arrive, so the end of a sound is in, then stops.
stop_recording() {
  local size
  size=$(stat -c %s "$1")
  for _ in $(seq 1 600); do
    [ "$(stat -c %s "$1")" -gt $((size + 22050)) ] && break
    sleep 0.05
  done
  kill -INT "$recording" 2>/dev/null
  wait "$recording" 2>/dev/null
  recording=""
}

# A diff without context, each hunk headed by the scenario line its first
# change belongs to ("at FILE:LINE: TEXT", from the native log).
name_lines() {
  awk -v log_file="$1" '
    BEGIN { n = 0; head = "(before the first line)"
            while ((getline l < log_file) > 0) { n++; if (l !~ /^ /) head = l; owner[n] = head } }
    /^@@ / { split(substr($2, 2), at, ","); line = at[1] + 0; if (at[2] == "0" && line == 0) line = 1
             print "  at " (line in owner ? owner[line] : "(the end of the log)"); next }
    { print "    " $0 }' "$2"
}

status=0
count=0
cd "$src"
for scn in panels/scenarios/*.scn panels/scenarios/golden/*.scn; do
  [ -e "$scn" ] || continue
  count=$((count + 1))
  stem=$(basename "$scn" .scn)
  name=$(dirname "${scn#panels/scenarios/}" | sed 's|^\.$||; s|/|-|g')
  name="${name:+$name-}$stem"
  "$host" play --no-pictures "$scn" -o "$out/native/$name" >"$out/$name.native.out" 2>&1
  native_rc=$?
  native_log="$out/native/$name/$stem.log"
  sounds=$(grep -c '^  sound ' "$native_log" 2>/dev/null)
  recorded=0
  if [ "${sounds:-0}" -gt 0 ]; then
    start_recording "$out/$name.recorded.wav" && recorded=1
  fi
  wine "$host_exe" play --no-pictures "$scn" -o "$out/win32/$name" >"$out/$name.win32.out" 2>&1
  win32_rc=$?
  [ $recorded -eq 1 ] && stop_recording "$out/$name.recorded.wav"
  win32_log="$out/win32/$name/$stem.log"

  failed=0
  if [ $native_rc -ne $win32_rc ]; then
    echo "FAIL $scn: exit codes native $native_rc, win32 $win32_rc"
    failed=1
  fi
  if [ $native_rc -ne 0 ]; then
    echo "FAIL $scn: the native run exits with $native_rc"
    failed=1
  fi
  if [ $failed -eq 1 ]; then
    sed 's/^/     native: /' "$out/$name.native.out" | head -n 10
    sed 's/^/     win32:  /' "$out/$name.win32.out" | head -n 10
  fi
  if [ ! -f "$native_log" ] || [ ! -f "$win32_log" ]; then
    echo "FAIL $scn: a log is missing ($native_log, $win32_log)"
    failed=1
  elif ! diff -U0 --label "$scn (native, .so)" --label "$scn (win32, .gau)" \
      "$native_log" "$win32_log" >"$out/$name.diff"; then
    echo "FAIL $scn: the logs differ"
    name_lines "$native_log" "$out/$name.diff" >"$out/$name.lines.diff"
    mv "$out/$name.lines.diff" "$out/$name.diff"
    head -n 200 "$out/$name.diff"
    lines=$(wc -l <"$out/$name.diff")
    [ "$lines" -le 200 ] || echo "     ... $lines lines in all: $out/$name.diff"
    failed=1
  fi
  if [ "${sounds:-0}" -gt 0 ]; then
    if [ $recorded -eq 1 ]; then
      "$checker" "$out/$name.recorded.wav" "$click" "$sounds" >"$out/$name.sound.txt" 2>&1
      sound_rc=$?
      sed 's/^/     sound: /' "$out/$name.sound.txt"
      [ $sound_rc -eq 0 ] || { echo "FAIL $scn: what was played is not the click, $sounds time(s)"; failed=1; }
    else
      failed=1
    fi
  fi
  if [ $failed -eq 0 ]; then
    heard=""
    [ "${sounds:-0}" -gt 0 ] && heard=", $sounds click(s) heard"
    echo "ok $scn ($(grep -c '^[^ ]' "$native_log") lines run, logs identical$heard)"
  else
    status=1
  fi
done
wineserver -k >/dev/null 2>&1 || true
[ "$count" -gt 0 ] || { echo "FAIL: no scenarios in $src/panels/scenarios"; exit 1; }
exit $status
