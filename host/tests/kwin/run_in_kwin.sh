#!/bin/sh
# Runs a test program inside a headless KDE Plasma 5.27 session: KWin on a
# virtual output (no GPU), a private D-Bus session bus, and xdg-desktop-portal
# with its KDE backend on that bus, then stops them all.
#   run_in_kwin.sh <program> [args…]
#
# kwin_wayland is installed with a file capability (CAP_SYS_NICE) that this
# kind of sandbox refuses to exec, so a plain copy of it runs instead; KWin
# finds its plugins by the name it was started as, so the copy keeps the name.
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
cp /usr/bin/kwin_wayland "$work/kwin_wayland" || exit 1

cat >"$work/session.sh" <<'INNER'
#!/bin/sh
set -u
work=$1; shift
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CURRENT_DESKTOP=KDE
KWIN_COMPOSE=Q "$work/kwin_wayland" --virtual --socket lirra-kwin --no-lockscreen --width 1280 --height 800 \
  >"$work/kwin.log" 2>&1 &
kwin=$!
i=0
while [ ! -S "$XDG_RUNTIME_DIR/lirra-kwin" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
if [ ! -S "$XDG_RUNTIME_DIR/lirra-kwin" ]; then echo "KWin did not start:"; cat "$work/kwin.log"; kill $kwin; exit 1; fi
export WAYLAND_DISPLAY=lirra-kwin QT_QPA_PLATFORM=wayland
# The KDE portal backend is started by the bus: it must see KWin too.
dbus-update-activation-environment WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_CURRENT_DESKTOP XDG_RUNTIME_DIR HOME XDG_CONFIG_HOME
/usr/libexec/xdg-desktop-portal -r >"$work/portal.log" 2>&1 &
portal=$!
"$@"
status=$?
[ $status -eq 0 ] || { echo "--- kwin.log"; tail -20 "$work/kwin.log"; echo "--- portal.log"; tail -20 "$work/portal.log"; }
kill $portal $kwin 2>/dev/null
wait $portal $kwin 2>/dev/null
exit $status
INNER
# The session's output goes through a file: what the bus starts (the portals)
# inherits it, and a pipe held open by them would keep the caller waiting.
dbus-run-session -- sh "$work/session.sh" "$work" "$@" </dev/null >"$work/session.log" 2>&1
status=$?
cat "$work/session.log"
exit $status
