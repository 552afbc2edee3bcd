#!/usr/bin/env bash
# The menu entry matches the windows as a desktop matches them: on X11 by their WM_CLASS, whose
# class must be the entry's StartupWMClass. Starts the window program under Xvfb, reads the
# WM_CLASS of its first window with xprop, and compares.
# Usage: tests/desktop_entry_test.sh QOLVA_PROGRAM DESKTOP_FILE
# Exits 77 (skipped) without Xvfb, xdotool or xprop.
set -euo pipefail
program=$1
desktop=$2
for tool in Xvfb xdotool xprop xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "$tool not found: skipped"; exit 77; }
done
wanted=$(sed -n 's/^StartupWMClass=//p' "$desktop")
if [ -z "$wanted" ]; then
  echo "$desktop has no StartupWMClass" >&2
  exit 1
fi

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1400x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# Its own settings, so that no saved language or window place of the user's is read.
home=$(mktemp -d)
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; kill "$xvfb" 2>/dev/null || true; rm -rf "$home"' EXIT
# From the build folder, where the program finds the source's data file.
cd "$(dirname "$program")"
DISPLAY=$display HOME=$home XDG_CONFIG_HOME=$home/.config "$program" >/dev/null 2>&1 &
pid=$!
window=$(DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
if [ -z "$window" ]; then
  echo "no window of $program appeared" >&2
  exit 1
fi
class=$(DISPLAY=$display xprop -id "$window" WM_CLASS)
echo "$class"
# WM_CLASS(STRING) = "instance", "class"
actual=$(sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p' <<<"$class")
if [ "$actual" != "$wanted" ]; then
  echo "the windows' WM_CLASS class is \"$actual\", the entry's StartupWMClass \"$wanted\"" >&2
  exit 1
fi
echo "the windows' WM_CLASS class \"$actual\" is the entry's StartupWMClass"
