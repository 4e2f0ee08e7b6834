#!/usr/bin/env bash
# The floor under the find bar's next hit against JDim: how long a Qt
# program with nothing else to do takes from Return (sent as peer-compare
# sends it) until its window shows the change, for a plain label, a browser
# view drawn through OpenGL, and one drawn in software as the program draws
# it here. Same screen, window size, region and watch as bench/peer-compare.sh.
#
#   bench/engine-floor.sh [PRESSES]     (default 15; PEER_DISPLAY=:N)
#
# Needs Xvfb, openbox, xdotool, a C and C++ compiler, libx11-dev,
# libxext-dev and Qt's development files (qt6-webengine-dev).
set -euo pipefail
cd "$(dirname "$0")/.."
presses=${1:-15}
. bench/peer/common.sh
need_tools engine-floor Xvfb openbox xdotool cc g++ pkg-config
make_temp floor
cc -O2 -o "$T/regionwatch" bench/peer/regionwatch.c -lX11 -lXext
# shellcheck disable=SC2046
g++ -O2 -fPIC -std=c++17 -o "$T/floor" bench/peer/floor.cpp \
  $(pkg-config --cflags --libs Qt6Widgets Qt6WebEngineWidgets Qt6Quick)

display=${PEER_DISPLAY:-:$((90 + RANDOM % 100))}
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$T/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 1 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "nan"; else print a[int((NR + 1) / 2)]}'; }

for mode in label engine engine-sw; do
  QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=xcb \
    "$T/floor" "$mode" >"$T/floor-$mode.log" 2>&1 &
  fp=$!
  pids+=("$fp")
  win=$(xdotool search --sync --onlyvisible --name "^FloorTest" | head -1)
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
  xdotool windowmove "$win" 0 0 >/dev/null 2>&1 || true
  sleep 4
  : >"$T/$mode.ms"
  for _ in $(seq 1 "$presses"); do
    "$T/regionwatch" 345 540 800 360 1500 20000 -- xdotool key --clearmodifiers Return | awk '{print $2}' >>"$T/$mode.ms"
    sleep 0.5
  done
  printf '%-10s median %6s ms  (min %s, max %s; load %s)\n' "$mode" "$(median <"$T/$mode.ms")" \
    "$(sort -n "$T/$mode.ms" | head -1)" "$(sort -n "$T/$mode.ms" | tail -1)" "$(cut -d' ' -f1 /proc/loadavg)"
  kill "$fp" 2>/dev/null || true
  wait "$fp" 2>/dev/null || true
done
