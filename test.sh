#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
build=${BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
ctest --test-dir "$build" --output-on-failure -j"${JOBS:-$(nproc)}" --timeout 300
# A very short run of every benchmark, so that they keep building and working.
bench/run --smoke >"$build/bench-smoke.log" 2>&1 || { cat "$build/bench-smoke.log"; echo "benchmark smoke run failed"; exit 1; }
