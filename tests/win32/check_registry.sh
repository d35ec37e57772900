#!/usr/bin/env bash
# gaugehost.exe keeps the simulator's registry key for a run and puts back what
# it wrote however the run ends: a run that ends normally, one its watchdog
# ends in module code (a gauge whose update never returns), and one ended with
# Ctrl-C while module code runs (SIGINT, which wine hands the console's
# handlers), with a "path" value there before and with no key at all. A folder the user names is the one the
# gauge plays from, even the folder beside gaugehost.exe, whatever "path" held
# (the engine start scenario's click is started: it needs an audio server, as
# under tests/platform/with_pulse.sh). The prefix's own values (the parity
# test's) are put back at the end. Folder names outside the ANSI code page
# (the player reads "path" and opens its sound through the ANSI calls) play
# where the file system keeps a short name, and warn where it keeps none; such
# a "path" there before is put back as it was.
#   check_registry.sh SOURCE_DIR WIN32_BUILD HANGING_GAU     exit 0 when every row does
set -uo pipefail
# Wine reads arguments and file names as UTF-8 and runs programs in en-US,
# whose ANSI code page (1252) holds no Greek, Polish or Japanese letter.
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE
src=$(cd "${1:?source dir}" && pwd)
win32=$(cd "${2:?win32 build dir}" && pwd)
hanging=${3:?hanging module}
command -v wine >/dev/null 2>&1 || { echo "registry: wine is not installed"; exit 1; }
[ -f "$win32/gaugehost.exe" ] || { echo "registry: $win32/gaugehost.exe is missing"; exit 1; }
pactl info >/dev/null 2>&1 || { echo "registry: no PulseAudio server; run under tests/platform/with_pulse.sh"; exit 1; }
source "$src/tests/platform/wine_prefix.sh"
work="$win32/registry"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
use_wine_prefix "$win32" "$work/wineboot.log"
key='HKLM\SOFTWARE\Microsoft\Microsoft Games\Flight Simulator\7.0'

# The data of value $1, or "(none)"; "(no key)" when the key is not there.
value_of() {
  local out
  out=$(wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r') || { wine reg query "$key" >/dev/null 2>&1 || echo "(no key)"; return; }
  local line
  line=$(grep -E "^ +$1 +REG_" <<<"$out" | head -n 1)
  [ -n "$line" ] && sed -E "s/^ +$1 +REG_[A-Z_]+ +//" <<<"$line" || echo "(none)"
}
state() { echo "path=$(value_of path) PlayerName=$(value_of PlayerName)"; }

saved_path=$(value_of path)
saved_player=$(value_of PlayerName)

printf 'module yoketoggle\nframes 1\n' >ends.scn
printf 'module %s\nframes 1\n' "$(windows_path "$hanging")" >hangs.scn

status=0
# before|scenario|exit code
while IFS='|' read -r before scenario code; do
  wine reg delete "$key" /f >/dev/null 2>&1
  if [ "$before" = values ]; then
    wine reg add "$key" /v path /d 'C:\before' /f >/dev/null 2>&1
    wine reg add "$key" /v PlayerName /d before /f >/dev/null 2>&1
  fi
  was=$(state)
  if [ "$code" = interrupted ]; then
    # Interrupted while the gauge hangs, well before the watchdog would end it:
    # the hanging update creates the sign file as it begins its endless loop,
    # and the interrupt waits for it (at most the watchdog's minute).
    sign="$work/hang-reached"
    rm -f "$sign"
    MISBEHAVE_SIGN="$(windows_path "$sign")" wine "$win32/gaugehost.exe" --timeout 60 play --no-pictures \
      "$scenario" --sim-folder 'C:\elsewhere' >out.txt 2>err.txt &
    pid=$!
    in_hang=
    for _ in $(seq 600); do
      [ -e "$sign" ] && in_hang=yes && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    during=
    [ -n "$in_hang" ] && [ "$(value_of path)" = 'C:\elsewhere' ] && during=set
    kill -INT "$pid" 2>/dev/null || during=
    wait "$pid"
    rc=$?
    # An interrupted program's code (STATUS_CONTROL_C_EXIT, of which the shell
    # sees the low byte); the run must have been in the hang, with its path.
    code=58
    [ -n "$in_hang" ] || code="the hang reached (no sign of it)"
    [ -z "$in_hang" ] || [ -n "$during" ] || code="a run under way with path C:\elsewhere"

  else
    wine "$win32/gaugehost.exe" --timeout 1 play --no-pictures "$scenario" --sim-folder 'C:\elsewhere' \
      >out.txt 2>err.txt
    rc=$?
  fi
  now=$(state)
  if [ "$rc" -eq "$code" ] && [ "$now" = "$was" ]; then
    echo "ok   $scenario with $before before: exit $rc, $now"
  else
    echo "FAIL $scenario with $before before: exit $rc (want $code); before: $was; after: $now"
    sed 's/^/     /' err.txt | head -n 3
    status=1
  fi
done <<'ROWS'
values|ends.scn|0
no key|ends.scn|0
values|hangs.scn|3
no key|hangs.scn|3
values|hangs.scn|interrupted
no key|hangs.scn|interrupted
ROWS

# A "path" outside the ANSI code page is put back as it was, not as '?'.
wine reg delete "$key" /f >/dev/null 2>&1
wine reg add "$key" /v path /d 'C:\Ωμέγα-Łódź-日本' /f >/dev/null 2>&1
wine reg add "$key" /v PlayerName /d before /f >/dev/null 2>&1
wine reg export "$key" before.reg /y >/dev/null 2>&1
wine "$win32/gaugehost.exe" play --no-pictures ends.scn --sim-folder 'C:\elsewhere' >out.txt 2>err.txt
rc=$?
wine reg export "$key" after.reg /y >/dev/null 2>&1
if [ "$rc" -eq 0 ] && [ -s before.reg ] && cmp -s before.reg after.reg; then
  echo "ok   a path outside the ANSI code page put back as it was"
else
  echo "FAIL a path outside the ANSI code page: exit $rc, the key after the run differs from the key before"
  status=1
fi

# Simulator folders under names in and outside the ANSI code page. A folder
# the player cannot be given a name of (outside the code page, with no short
# name: GAUGEHOST_TEST_NO_SHORT_NAMES stands in for a drive that keeps none,
# or not there at all, or a file) leaves the gauge silent and the run ends
# with one warning saying why; every other run plays and warns of nothing.
for name in café 'Ωμέγα-Łódź-日本'; do cp -r "$win32/sim" "$work/sim-$name"; done
greek="$(windows_path "$work/sim-Ωμέγα-Łódź-日本")"
# folder|how it is named|short names|the warning (none: the sound plays)
while IFS='|' read -r folder how short warning; do
  wine reg add "$key" /v path /d 'C:\nowhere' /f >/dev/null 2>&1
  wine reg add "$key" /v PlayerName /d before /f >/dev/null 2>&1
  rm -rf out
  seam=()
  [ "$short" = none ] && seam=(GAUGEHOST_TEST_NO_SHORT_NAMES=1)
  if [ "$how" = environment ]; then
    env "${seam[@]}" GAUGEHOST_SIM_FOLDER="$folder" wine "$win32/gaugehost.exe" play --no-pictures \
      "$src/panels/scenarios/enginestart.scn" -o out >out.txt 2>err.txt
  else
    env "${seam[@]}" wine "$win32/gaugehost.exe" play --no-pictures "$src/panels/scenarios/enginestart.scn" \
      --sim-folder "$folder" -o out >out.txt 2>err.txt
  fi
  rc=$?
  started=$(grep -c '^  sound 1 started' out/enginestart.log 2>/dev/null)
  said=$(grep -aEv '^[0-9a-f]{4}:(err|warn|fixme):' err.txt)
  if [ "$warning" = none ]; then
    want_started=1 want_said=
  else
    want_started=0 want_said="gaugehost: warning: no sound: the simulator folder $folder $warning"
  fi
  if [ "$rc" -eq 0 ] && [ "$started" = "$want_started" ] && [ "$said" = "$want_said" ] &&
     [ "$(value_of path)" = 'C:\nowhere' ]; then
    echo "ok   $folder ($how, short names: $short) over path C:\nowhere: ${warning/#none/plays}"
  else
    echo "FAIL $folder ($how, short names: $short) over path C:\nowhere: exit $rc, sound started: $started (want $want_started), path after: $(value_of path)"
    [ "$said" = "$want_said" ] || { echo "     said: $said"; echo "     want: $want_said"; }
    status=1
  fi
done <<ROWS
$(windows_path "$win32/sim")|--sim-folder|kept|none
$(windows_path "$win32/sim")|environment|kept|none
$(windows_path "$win32/sim")\|--sim-folder|kept|none
$(windows_path "$work/sim-café")|--sim-folder|kept|none
$greek|--sim-folder|kept|none
$greek|environment|kept|none
$(windows_path "$work/sim-café")|--sim-folder|none|none
$greek|--sim-folder|none|is named outside the ANSI code page (1252) and has no short (8.3) name; the engine start panel reads the folder through the ANSI calls and cannot open its sound there (name the folder in the code page's letters, or keep short names on its drive)
$greek|environment|none|is named outside the ANSI code page (1252) and has no short (8.3) name; the engine start panel reads the folder through the ANSI calls and cannot open its sound there (name the folder in the code page's letters, or keep short names on its drive)
$(windows_path "$work/sim-Ωμέγα-日本-none")|--sim-folder|kept|is not there
$(windows_path "$work/sim-none")|--sim-folder|kept|is not there
$(windows_path "$work/sim-café/Sound/kelvo_solenoid.wav")|--sim-folder|kept|is a file, not a folder
ROWS

wine reg delete "$key" /f >/dev/null 2>&1
[ "$saved_path" = "(no key)" ] || [ "$saved_path" = "(none)" ] ||
  wine reg add "$key" /v path /d "$saved_path" /f >/dev/null 2>&1
[ "$saved_player" = "(no key)" ] || [ "$saved_player" = "(none)" ] ||
  wine reg add "$key" /v PlayerName /d "$saved_player" /f >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
exit $status
