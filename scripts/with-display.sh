#!/usr/bin/env bash
# Runs a command on a fresh virtual X display (Xvfb) with the openbox window
# manager and a D-Bus session, then stops them. Used by the end-to-end tests.
#   scripts/with-display.sh <command> [args…]
set -uo pipefail

pick_display() {
  local n
  for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then echo "$n"; return 0; fi
  done
  return 1
}

num=$(pick_display) || { echo "with-display: no free display number" >&2; exit 1; }
Xvfb ":$num" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$num" ] && break; sleep 0.05; done
export DISPLAY=":$num"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# Let the window manager take the screen before windows appear.
for _ in $(seq 1 100); do xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 && break; sleep 0.05; done

cleanup() {
  kill "$wm" "$xvfb" 2>/dev/null
  wait "$wm" "$xvfb" 2>/dev/null
}
trap cleanup EXIT
if command -v dbus-run-session >/dev/null; then
  dbus-run-session -- "$@"
else
  "$@"
fi
