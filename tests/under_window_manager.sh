#!/usr/bin/env bash
# Runs a test program on an X server of its own (Xvfb, one screen of the given size) with a real
# window manager (openbox), so that window placement, frames and stacking are the manager's.
# Usage: tests/under_window_manager.sh WIDTHxHEIGHT PROGRAM [ARGS...]
set -euo pipefail
size=$1
shift
for tool in Xvfb openbox xprop xdpyinfo xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "under_window_manager: $tool is missing (scripts/install-deps test installs it)" >&2
    exit 1
  fi
done
# A display of our own: the server picks a free number and writes it down, so that tests run at
# the same time never share one.
numberFile=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
xvfb=$!
# On a machine busy with other tests the server can take many seconds to start and to answer: wait
# up to a minute for each, so that the window manager is never started before the display is.
for _ in $(seq 1200); do [ -s "$numberFile" ] && break; sleep 0.05; done
display=:$(head -n 1 "$numberFile")
rm -f "$numberFile"
if [ "$display" = ":" ]; then
  echo "under_window_manager: Xvfb did not start" >&2
  kill "$xvfb" 2>/dev/null || true
  exit 1
fi
wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
answers=false
for _ in $(seq 1200); do
  if xdpyinfo >/dev/null 2>&1; then
    answers=true
    break
  fi
  sleep 0.05
done
if ! $answers; then
  echo "under_window_manager: Xvfb on $display did not answer within a minute" >&2
  exit 1
fi
wmLog=$(mktemp)
openbox --sm-disable >/dev/null 2>"$wmLog" &
wm=$!
# The manager is up once it has claimed the root window's supporting-check property. On a machine
# busy with other tests that can take many seconds: wait up to two minutes, while it lives.
up=false
for _ in $(seq 1200); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    up=true
    break
  fi
  kill -0 "$wm" 2>/dev/null || break
  sleep 0.1
done
if ! $up; then
  echo "under_window_manager: openbox did not start on $display; it said:" >&2
  cat "$wmLog" >&2
  rm -f "$wmLog"
  exit 1
fi
rm -f "$wmLog"
export QT_QPA_PLATFORM=xcb
"$@"
