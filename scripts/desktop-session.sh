#!/usr/bin/env bash
# Runs a command inside a private desktop session: Xvfb on a free display
# number, a D-Bus session bus, the accessibility bus, openbox and a US keymap.
# Everything started here is stopped when the command ends; its exit status
# is the script's.
#   scripts/desktop-session.sh [--user NAME] [--size WxH] command [args...]
# With --user (run as root), the whole session runs as that ordinary user,
# created when missing, as on a user's own machine: D-Bus buses accept only
# their own uid, so the X server, the buses, the applications and the helper
# all belong to that one user. The user must be able to reach this script
# and the command.
set -euo pipefail

size=1280x1024
user=
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --user) user=$2; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: $0 [--user NAME] [--size WxH] command [args...]" >&2
  exit 2
fi

if [ -n "$user" ] && [ "$(id -un)" != "$user" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "--user needs root" >&2; exit 2; }
  id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/sh "$user"
  home=$(getent passwd "$user" | cut -d: -f6)
  if ! runuser -u "$user" -- test -x "$0" || ! runuser -u "$user" -- test -x "$(command -v "$1" || echo "$1")"; then
    echo "$user cannot run $0 or $1: copy them where $user can read them" >&2
    exit 2
  fi
  cd /
  exec runuser -u "$user" -- env -u XDG_RUNTIME_DIR HOME="$home" USER="$user" LOGNAME="$user" "$0" --size "$size" "$@"
fi

if [ -z "${BRIVANE_IN_DBUS_SESSION:-}" ]; then
  # A fresh session bus for this desktop alone; re-enter this script inside it.
  export BRIVANE_IN_DBUS_SESSION=1
  exec dbus-run-session -- "$0" --size "$size" "$@"
fi
unset BRIVANE_IN_DBUS_SESSION

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display number that neither a lock file nor a socket claims.
display=
for n in $(seq 90 190); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }

Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp -noreset +extension Composite >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$display"
# Applications that the session bus starts (D-Bus activation) need the display too.
dbus-update-activation-environment DISPLAY >/dev/null 2>&1 || true
for _ in $(seq 100); do
  xdpyinfo >/dev/null 2>&1 && break
  kill -0 "${pids[0]}" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not answer" >&2; exit 1; }

# The accessibility bus; applications and the helper find it through the session bus.
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || launcher=/usr/lib/at-spi2-core/at-spi-bus-launcher
"$launcher" --launch-immediately >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.1
done
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1 || true

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
command -v setxkbmap >/dev/null && setxkbmap us 2>/dev/null || true

# Toolkits export their accessibility trees only when asked to.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset NO_AT_BRIDGE
set +e
"$@"
status=$?
set -e
exit $status
