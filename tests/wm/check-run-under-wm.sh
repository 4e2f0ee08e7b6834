#!/usr/bin/env bash
# Checks what run-under-wm.sh tells ctest, with stand-ins for the X tools in
# a PATH of their own: a missing tool skips the group (77) with its name, an
# X server or window manager that ends before it is ready fails the run with
# what it said (not after the 60 seconds the script waits for a slow one),
# a server that ends while the tests run stops the tests (and what they
# started) and fails the run with what it said, and a run that starts gives
# the tests' own exit code.
set -uo pipefail
runner="$(cd "$(dirname "$0")" && pwd)/run-under-wm.sh"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
failures=0

# A stand-in named $2 in the bin folder $1 that runs the shell text $3.
tool() {
  printf '#!/bin/bash\n%s\n' "$3" >"$1/$2"
  chmod +x "$1/$2"
}

# The shell's own helpers and the stand-ins, nothing else of the system's.
# $1: a folder; the rest: names of the X tools to leave out.
bin_without() {
  local bin=$1 t
  shift
  mkdir -p "$bin"
  for t in bash cat grep head kill mkdir mktemp rm sleep; do
    ln -sf "$(command -v "$t")" "$bin/$t"
  done
  # Servers that come up and stay until the runner stops them.
  tool "$bin" Xvfb 'echo 42 >&3; exec sleep 600'
  tool "$bin" openbox 'exec sleep 600'
  tool "$bin" xprop 'echo "_NET_SUPPORTING_WM_CHECK(WINDOW): window id # 0x200001"'
  tool "$bin" xwininfo 'exit 0'
  tool "$bin" xdotool 'exit 0'
  for t in "$@"; do rm -f "$bin/$t"; done
}

# Runs the runner with the bin folder $2 as the only PATH, the tests being
# the program $3; checks its exit code is $4 and its output holds each of
# the rest.
check() {
  local name=$1 bin=$2 prog=$3 want=$4 out rc text runner_pid i
  shift 4
  # A runner that never ends would hold the check until ctest's own time
  # is up: a generous bound says so by name instead.
  env -i PATH="$bin" HOME="$T" "$bin/bash" "$runner" "$prog" >"$T/out" 2>&1 &
  runner_pid=$!
  for ((i = 0; i < 1200; i++)); do
    kill -0 "$runner_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$runner_pid" 2>/dev/null; then
    kill "$runner_pid"
    wait "$runner_pid"
    echo "FAIL $name: the runner was still running after 120 seconds; it said:"
    cat "$T/out"
    failures=$((failures + 1))
    return
  fi
  wait "$runner_pid"
  rc=$?
  out=$(cat "$T/out")
  if [ "$rc" != "$want" ]; then
    echo "FAIL $name: exit $rc, wanted $want; it said:"
    echo "$out"
    failures=$((failures + 1))
    return
  fi
  for text in "$@"; do
    if ! grep -qF -- "$text" <<<"$out"; then
      echo "FAIL $name: no \"$text\" in what it said:"
      echo "$out"
      failures=$((failures + 1))
      return
    fi
  done
  echo "ok   $name"
}

tests="$T/tests.sh"
printf '#!/bin/bash\necho "tests on $DISPLAY with $QT_QPA_PLATFORM"\nexit 3\n' >"$tests"
chmod +x "$tests"

for t in Xvfb openbox xprop xwininfo xdotool; do
  bin_without "$T/no-$t" "$t"
  check "without $t" "$T/no-$t" "$tests" 77 "skipped: $t is not installed"
done

bin_without "$T/runs"
check "a run that starts" "$T/runs" "$tests" 3 "tests on :42 with xcb"

bin_without "$T/openbox-ends"
tool "$T/openbox-ends" openbox 'echo "Openbox-Message: Failed to open the display from the DISPLAY environment variable." >&2; exit 1'
tool "$T/openbox-ends" xprop 'exit 1'
check "openbox cannot open the display" "$T/openbox-ends" "$tests" 1 \
  "openbox ended before it was ready (display :42)" "Failed to open the display"

bin_without "$T/xvfb-ends"
tool "$T/xvfb-ends" Xvfb 'echo "Fatal server error: no screens found" >&2; exit 1'
check "Xvfb ends before it takes connections" "$T/xvfb-ends" "$tests" 1 \
  "Xvfb ended before it was ready" "no screens found"

# Xvfb gives its display, then ends while the window manager is awaited.
bin_without "$T/xvfb-ends-later"
tool "$T/xvfb-ends-later" Xvfb 'echo 42 >&3; echo "Fatal server error: lost the screen" >&2; exit 1'
tool "$T/xvfb-ends-later" xprop 'exit 1'
check "Xvfb ends while openbox starts" "$T/xvfb-ends-later" "$tests" 1 \
  "Xvfb ended before it was ready" "lost the screen"

# A server that ends while the tests run. The tests stand-in starts a
# helper of its own, says so, and would then wait for ten minutes; the
# server ends once the tests have started.
hang="$T/hanging-tests.sh"
printf '#!/bin/bash\nsleep 600 &\necho $! >"%s/helper"\n: >"%s/started"\nwait\n' "$T" "$T" >"$hang"
chmod +x "$hang"
ends_once_started="while [ ! -e '$T/started' ]; do sleep 0.1; done"
for name in openbox Xvfb; do
  rm -f "$T/started" "$T/helper"
  bin_without "$T/$name-ends-in-run"
  if [ "$name" = openbox ]; then
    tool "$T/$name-ends-in-run" openbox "$ends_once_started; echo 'Openbox-Message: X IO error' >&2; exit 1"
  else
    tool "$T/$name-ends-in-run" Xvfb "echo 42 >&3; $ends_once_started; echo 'Fatal server error: the screen went away' >&2; exit 1"
  fi
  said="the screen went away"
  [ "$name" = openbox ] && said="X IO error"
  check "$name ends while the tests run" "$T/$name-ends-in-run" "$hang" 1 \
    "$name ended during the run (display :42); the tests were stopped" "$said"
  if [ -s "$T/helper" ] && kill -0 "$(cat "$T/helper")" 2>/dev/null; then
    echo "FAIL $name ends while the tests run: what the tests started still runs"
    kill "$(cat "$T/helper")"
    failures=$((failures + 1))
  fi
done

# The screen's size: 1600x1000 unless WM_SCREEN gives another.
for screen in "" 1024x768x24; do
  bin_without "$T/screen$screen"
  tool "$T/screen$screen" Xvfb "echo \"\$*\" >'$T/xvfb-args$screen'; echo 42 >&3; exec sleep 600"
  env -i PATH="$T/screen$screen" HOME="$T" ${screen:+WM_SCREEN=$screen} "$T/screen$screen/bash" "$runner" "$tests" >/dev/null 2>&1
  want="-screen 0 ${screen:-1600x1000x24} "
  # -noreset: the X server stays as it is when its last client leaves, so
  # that openbox connecting just then is not turned away.
  if grep -qF -- "$want" "$T/xvfb-args$screen" 2>/dev/null && grep -qw -- "-noreset" "$T/xvfb-args$screen"; then
    echo "ok   the screen ${screen:-by default}"
  else
    echo "FAIL the screen ${screen:-by default}: Xvfb was given: $(cat "$T/xvfb-args$screen" 2>/dev/null)"
    failures=$((failures + 1))
  fi
done

[ "$failures" = 0 ]
