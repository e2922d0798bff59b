#!/bin/sh
# Runs a test program on a private D-Bus session, with an unlocked
# gnome-keyring-daemon ("keyring") or without any keyring ("none"), in
# throw-away HOME and runtime folders so the user's own keyring is never touched.
set -eu
mode=$1; shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -m 0700 "$tmp/runtime"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" XDG_DATA_HOME="$tmp/home/.local/share"
mkdir -p "$XDG_DATA_HOME"
if [ "$mode" = keyring ]; then
  exec dbus-run-session -- sh -c 'printf %s test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh "$@"
else
  export LIRRA_TEST_NO_KEYRING=1
  exec dbus-run-session --config-file="$(dirname "$0")/no_services.conf" -- "$@"
fi
