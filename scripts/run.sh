#!/usr/bin/env bash
# `make run`: starts the local sync service (when built) and the desktop
# program. Without a display, both run on a virtual display (Xvfb + openbox),
# and a screenshot of the main window is written.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
sync_dir="$data_home/sg.tessel.lirra.desktop/sync-service"
sync_pid=""
if [ -x build/lirra-sync ]; then
  mkdir -p "$sync_dir"
  if ! (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null; then
    build/lirra-sync --listen 127.0.0.1:8787 --stun 127.0.0.1:3478 --data "$sync_dir" >>"$sync_dir/service.log" 2>&1 &
    sync_pid=$!
    echo "Sync service: http://127.0.0.1:8787 (data in $sync_dir, log in $sync_dir/service.log)"
  else
    echo "Sync service: something already listens on 127.0.0.1:8787; using it"
  fi
fi

cleanup() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" "${wm_pid:-}" 2>/dev/null
  [ -n "$sync_pid" ] && kill "$sync_pid" 2>/dev/null
  true
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  num=99
  while [ -e "/tmp/.X11-unix/X$num" ]; do num=$((num + 1)); done
  Xvfb ":$num" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$num"
  for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$num" ] && break; sleep 0.05; done
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  echo "No display found: Lirra runs on the virtual display $DISPLAY (Xvfb with openbox)."
  shot="$root/build/lirra-main-window.png"
  (
    for _ in $(seq 1 120); do
      if xdotool search --name '^Lirra$' >/dev/null 2>&1; then sleep 4; break; fi
      sleep 0.5
    done
    import -window root "$shot" 2>/dev/null && echo "A screenshot of the main window was written to $shot"
  ) &
fi

echo "Starting Lirra (quit from the tray menu, or press Ctrl+C here)."
if command -v dbus-run-session >/dev/null && [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  dbus-run-session -- build/lirra "$@"
else
  build/lirra "$@"
fi
