#!/usr/bin/env bash
# Runs a test program on an X server of its own (Xvfb, one screen of the given size) with a real
# window manager (openbox), so that window placement, frames and stacking are the manager's.
# Usage: tests/under_window_manager.sh WIDTHxHEIGHT PROGRAM [ARGS...]
set -euo pipefail
size=$1
shift
for tool in Xvfb openbox xprop xdpyinfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "under_window_manager: $tool is missing (scripts/install-deps test installs it)" >&2
    exit 1
  fi
done
# A display number of our own: the first free one from 110 on, claimed by its lock file.
display=
for n in $(seq 110 199); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 0.2
    if kill -0 "$xvfb" 2>/dev/null; then
      display=:$n
      break
    fi
  fi
done
if [ -z "$display" ]; then
  echo "under_window_manager: no free X display" >&2
  exit 1
fi
wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The manager is up once it has claimed the root window's supporting-check property.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
export QT_QPA_PLATFORM=xcb
"$@"
