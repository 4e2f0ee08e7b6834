#!/usr/bin/env bash
# Builds the test programs with AddressSanitizer and UBSan in build-asan/
# (or $BUILD_DIR) and runs the whole suite there. By hand only, not in CI:
# the build and the run take far longer than the plain suite.
#   scripts/sanitize.sh            build and run every test
#   scripts/sanitize.sh --gtest_filter='Popup*'   arguments go to every test program
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-asan}
jobs=${JOBS:-$(nproc)}
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
    >/dev/null
# The test programs and the program that some of them start; the benchmarks
# are not run here.
cmake --build "$build" --target tests_platform tests_shared tests_model tests_view tests_posting tests_rss \
    tests_dialogs tests_mainwin tests_server tests_wm zavel2-testserver zavel2 zavel2-main -- -j"$jobs"

export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitize-leaks.txt:print_suppressions=0"
# Whole stacks for every allocation: the libraries are built without frame
# pointers, and a leak report cut short at one of them would escape its
# suppression. An abort (a pure virtual call, a failed assertion in a
# library) prints its stack too, not only its one line: the browser engine's
# own compositor thread (VizCompositorTh) has now and then made a pure
# virtual call under the sanitizer, in the engine's code alone; a program
# that ends so is run again before anything of ours is suspected.
common="detect_leaks=1:fast_unwind_on_malloc=0:strict_string_checks=1:check_initialization_order=1:handle_abort=1"
# The programs run side by side (at most $jobs at once), each into a log of
# its own under $build/sanitize-logs; the logs of those that failed are
# printed at the end, with a line a program.
run_one() {
    local program=$1 options="$common"
    shift
    case "$(basename "$program")" in
    # The browser engine's library frees with delete what it made with
    # new[], and frees objects through a base of another size: reports about
    # code that is not ours, so the programs that load the engine run
    # without those two checks.
    tests_view | tests_posting | tests_mainwin | tests_dialogs)
        options="$common:alloc_dealloc_mismatch=0:new_delete_type_mismatch=0" ;;
    # On a real display, the keyboard library that Qt's X11 platform uses
    # copies key names with strndup from buffers that are not NUL-ended,
    # within the length it gives: the strict check reports that, in code
    # that is not ours.
    tests_wm)
        options="$common:alloc_dealloc_mismatch=0:new_delete_type_mismatch=0:strict_string_checks=0" ;;
    esac
    if [ "$(basename "$program")" = tests_wm ]; then
        # Under its own Xvfb and window manager, as the suite runs it. The
        # views are drawn without OpenGL, as the program itself draws them
        # on Xvfb: there, OpenGL is Mesa's processor renderer, whose code
        # compiler registers its frames while holding the unwinder's lock,
        # and the sanitizer's full-stack unwind on that allocation waits on
        # the same lock for ever.
        QT_QUICK_BACKEND=software ASAN_OPTIONS="$options" tests/wm/run-under-wm.sh "$program" "$@"
    else
        ASAN_OPTIONS="$options" "$program" "$@"
    fi
}
logs="$build/sanitize-logs"
rm -rf "$logs"
mkdir -p "$logs"
pids=()
names=()
for program in "$build"/tests/tests_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
    name=$(basename "$program")
    run_one "$program" "$@" >"$logs/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
done
status=0
for i in "${!pids[@]}"; do
    if wait "${pids[i]}"; then
        echo "== ${names[i]}: $(grep -E '^\[  PASSED  \]' "$logs/${names[i]}.log" | tail -1)"
    else
        status=1
        echo "== ${names[i]}: FAILED (log: $logs/${names[i]}.log)"
        cat "$logs/${names[i]}.log"
    fi
done
exit "$status"
