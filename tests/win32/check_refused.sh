#!/usr/bin/env bash
# The commands the win32 host has no renderer for (render, panel) end with exit
# 2 and the one line that says so, whatever arguments follow them.
#   check_refused.sh WIN32_BUILD        exit 0 when every run does
set -uo pipefail
win32=$(cd "${1:?win32 build dir}" && pwd)
command -v wine >/dev/null 2>&1 || { echo "refused: wine is not installed"; exit 1; }
host="$win32/gaugehost.exe"
[ -f "$host" ] || { echo "refused: $host is missing; build the win32 preset"; exit 1; }
source "$(dirname "$0")/../platform/wine_prefix.sh"
work="$win32/refused"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
use_wine_prefix "$win32" "$work/wineboot.log"

status=0
while IFS='|' read -r command arguments; do
  # shellcheck disable=SC2086
  wine "$host" $command $arguments >out.txt 2>raw.txt
  rc=$?
  grep -Ev '^[0-9a-f]{4}:(err|warn|fixme):' raw.txt >err.txt
  want="gaugehost: $command needs the renderer, which the win32 build of gaugehost does not have; run the native gaugehost, or play a scenario with --no-pictures"
  if [ "$rc" -eq 2 ] && [ "$(cat err.txt)" = "$want" ] && [ ! -s out.txt ]; then
    echo "ok   $command $arguments"
  else
    echo "FAIL $command $arguments: exit $rc"
    sed 's/^/     /' err.txt out.txt | head -5
    status=1
  fi
done <<'ROWS'
render|
render|hydpress -o x.png
render|--night --set 150=100 hydpress
panel|
panel|--headless -o out
panel|x.cfg --night --frames 3
ROWS
wineserver -k >/dev/null 2>&1 || true
exit $status
