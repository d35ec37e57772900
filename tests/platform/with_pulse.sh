#!/usr/bin/env bash
# Runs a command with a private PulseAudio daemon whose only sink is a null sink,
# then stops the daemon. Without pulseaudio, or when it will not start, the
# command runs anyway (the tests that need a server then skip).
#   tests/platform/with_pulse.sh ctest --preset native
set -u
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

runtime=$(mktemp -d "${TMPDIR:-/tmp}/gaugeset-pulse.XXXXXX")
chmod 700 "$runtime"
started=0
if command -v pulseaudio >/dev/null 2>&1; then
  if XDG_RUNTIME_DIR="$runtime" HOME="$runtime" pulseaudio --daemonize=yes --exit-idle-time=-1 -n \
      --load="module-null-sink sink_name=nullsink" --load=module-native-protocol-unix \
      >"$runtime/daemon.log" 2>&1; then
    # Wait until it answers (a second or so; the bound is for a daemon that
    # hangs, as a loaded machine may take several).
    for _ in $(seq 1 300); do
      if XDG_RUNTIME_DIR="$runtime" HOME="$runtime" pactl info >/dev/null 2>&1; then
        started=1
        break
      fi
      sleep 0.1
    done
  fi
  [ "$started" -eq 1 ] || echo "with_pulse.sh: no PulseAudio daemon; sound device tests will skip" >&2
fi

XDG_RUNTIME_DIR="$runtime" "$@"
status=$?

if [ "$started" -eq 1 ]; then
  XDG_RUNTIME_DIR="$runtime" HOME="$runtime" pulseaudio --kill >/dev/null 2>&1
  # Let the daemon finish writing its runtime files before they are removed.
  for _ in $(seq 1 30); do
    XDG_RUNTIME_DIR="$runtime" HOME="$runtime" pulseaudio --check >/dev/null 2>&1 || break
    sleep 0.1
  done
fi
rm -rf "$runtime" 2>/dev/null || { sleep 0.5; rm -rf "$runtime" 2>/dev/null || true; }
exit $status
