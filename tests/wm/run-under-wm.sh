#!/usr/bin/env bash
# Runs the window tests that need a real window manager (frames, stacking,
# screen edges): a private Xvfb on a free display with openbox on it, the
# program given as the first argument with the rest as its arguments on the
# xcb platform, then both stopped again. Without one of the tools the tests
# drive the X server with (Xvfb, openbox, xprop, xwininfo, xdotool) the group
# is skipped with a word (exit 77, which ctest counts as skipped): a group
# run without its key presses must not count as passed. When Xvfb or openbox
# ends before it is ready, the run fails at once with what it said; when one
# ends while the tests run, the tests are stopped at once and the run fails
# with what it said, rather than each test waiting out its own time.
# WM_SCREEN (width x height x depth, 1600x1000x24 when not set) is the size
# of the X server's screen, for tests of a screen smaller than the last one.
set -uo pipefail
prog=$1
shift
for tool in Xvfb openbox xprop xwininfo xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "window-manager tests skipped: $tool is not installed (scripts/deps.sh installs it)"
    exit 77
  fi
done

T=$(mktemp -d)
pids=()
tests=
# Stops the tests: their whole process group (they start tools of their
# own), politely first.
stop_tests() {
  local i
  [ -n "$tests" ] || return 0
  kill -TERM -- "-$tests" 2>/dev/null
  for ((i = 0; i < 50; i++)); do
    kill -0 -- "-$tests" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$tests" 2>/dev/null
  wait "$tests" 2>/dev/null
  tests=
}
cleanup() {
  # Our own processes only, by their ids: the tests, then the window manager,
  # then the X server.
  local i
  stop_tests
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    # A test may have held the window manager (stopped it) when it ended.
    kill -CONT "${pids[i]}" 2>/dev/null
    kill "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$T"
}
trap cleanup EXIT

# Waits for a condition (a command) for up to 60 seconds while every server
# started so far runs. Returns 0 once the condition holds, 1 when the time
# is up, 2 as soon as one of them has ended (bash reaps its own background
# processes, so an ended one is gone at once).
wait_for() {
  local i pid
  for ((i = 0; i < 600; i++)); do
    "$@" && return 0
    for pid in "${pids[@]}"; do
      kill -0 "$pid" 2>/dev/null || return 2
    done
    sleep 0.1
  done
  return 1
}

# Says why a server is not ready, with the logs of the one that ended (or
# of both), and ends the run. $1: the server waited for, $2: what wait_for
# returned.
not_ready() {
  local name log said=
  if [ "$2" = 2 ]; then
    for name in Xvfb openbox; do
      log="$T/$name.log"
      if [ -n "${server[$name]:-}" ] && ! kill -0 "${server[$name]}" 2>/dev/null; then
        echo "window-manager tests: $name ended before it was ready (display ${DISPLAY:-not known}); it said:"
        cat "$log"
        said=1
      fi
    done
  fi
  if [ -z "$said" ]; then
    echo "window-manager tests: $1 was not ready within 60 seconds; the servers said:"
    cat "$T"/*.log
  fi
  exit 1
}
# The servers' ids by name.
declare -A server

unset DISPLAY
# Xvfb picks a free display itself and writes its number once it takes
# connections: no guess that another run could take at the same moment.
# Without -noreset an X server starts afresh whenever its last client
# leaves, and a client that connects meanwhile is turned away: the check
# below that openbox is ready is such a client, and on a busy machine it
# can be the only one and leave just as openbox connects ("Failed to open
# the display").
# Keys do not repeat: xdotool, starved on a busy machine, can hold a key
# past the repeat delay, and the repeat lands in whatever the first press
# opened (Alt+C opens a menu, the repeated C then runs its item 設定(C),
# whose modal dialog no test closes).
Xvfb -displayfd 3 -screen 0 "${WM_SCREEN:-1600x1000x24}" -nolisten tcp -noreset -r -ardelay 3600000 \
  3>"$T/display" >"$T/Xvfb.log" 2>&1 &
pids+=($!)
server[Xvfb]=$!
wait_for test -s "$T/display" || not_ready Xvfb $?
export DISPLAY=":$(head -1 "$T/display")"

HOME_FOR_WM="$T/home"
mkdir -p "$HOME_FOR_WM"
HOME="$HOME_FOR_WM" XDG_CONFIG_HOME="$HOME_FOR_WM/.config" openbox --sm-disable >"$T/openbox.log" 2>&1 &
pids+=($!)
server[openbox]=$!
# Ready once it names itself on the root window.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for wm_ready || not_ready openbox $?

# The tests run in a process group of their own (job control), so that they
# and whatever they started can be stopped together.
set -m
# The tests are told the window manager's id, to hold it (stop it) while
# they tell the program a word of their own that it answers after.
WM_PID=${server[openbox]} QT_QPA_PLATFORM=xcb "$prog" "$@" &
tests=$!
set +m
# Both servers are watched while the tests run: without them every test
# left would wait out its own time before failing.
while kill -0 "$tests" 2>/dev/null; do
  for name in Xvfb openbox; do
    if ! kill -0 "${server[$name]}" 2>/dev/null; then
      echo "window-manager tests: $name ended during the run (display $DISPLAY); the tests were stopped. It said:"
      cat "$T/$name.log"
      stop_tests
      exit 1
    fi
  done
  sleep 0.2
done
wait "$tests"
rc=$?
# Anything the tests left running goes with them.
stop_tests
exit "$rc"
