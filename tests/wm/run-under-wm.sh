#!/usr/bin/env bash
# Runs the window tests that need a real window manager (frames, stacking,
# screen edges): a private Xvfb on a free display with openbox on it, the
# program given as the first argument with the rest as its arguments on the
# xcb platform, then both stopped again. Without Xvfb, openbox or xprop the
# group is skipped with a word (exit 77, which ctest counts as skipped).
set -uo pipefail
prog=$1
shift
for tool in Xvfb openbox xprop; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "window-manager tests skipped: $tool is not installed (scripts/deps.sh installs it)"
    exit 77
  fi
done

T=$(mktemp -d)
pids=()
cleanup() {
  # Our own two processes only, by their ids, the window manager first.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$T"
}
trap cleanup EXIT

# Waits for a condition (a command) for up to 60 seconds.
wait_for() {
  local i
  for ((i = 0; i < 600; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Xvfb picks a free display itself and writes its number once it takes
# connections: no guess that another run could take at the same moment.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$T/display" >"$T/xvfb.log" 2>&1 &
pids+=($!)
if ! wait_for test -s "$T/display"; then
  echo "window-manager tests: Xvfb did not start"
  cat "$T/xvfb.log"
  exit 1
fi
export DISPLAY=":$(head -1 "$T/display")"

HOME_FOR_WM="$T/home"
mkdir -p "$HOME_FOR_WM"
HOME="$HOME_FOR_WM" XDG_CONFIG_HOME="$HOME_FOR_WM/.config" openbox --sm-disable >"$T/openbox.log" 2>&1 &
pids+=($!)
# Ready once it names itself on the root window.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
if ! wait_for wm_ready; then
  echo "window-manager tests: openbox did not start"
  cat "$T/openbox.log"
  exit 1
fi

QT_QPA_PLATFORM=xcb "$prog" "$@"
