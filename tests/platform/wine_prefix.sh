# Sourced by the scripts that run the win32 build under wine:
#   source tests/platform/wine_prefix.sh; use_wine_prefix WIN32_BUILD LOG_FILE
# exports a private prefix beside the win32 build (created on first use, which
# takes a while), with wine's null graphics driver, so windows work without a
# display, and its sound going to PulseAudio only. windows_path turns a unix path
# into the Z: path wine's programs see.
use_wine_prefix() {
  export WINEPREFIX="$1/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "creating the wine prefix $WINEPREFIX (the first start takes a while)"
    wineboot --init >"$2" 2>&1
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$2" 2>&1
    wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >>"$2" 2>&1
    # The prefix's desktop process started before the drivers were chosen: begin afresh.
    wineserver -k >/dev/null 2>&1
  fi
}

windows_path() { local p="Z:$1"; echo "${p//\//\\}"; }
