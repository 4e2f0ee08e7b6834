#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
#   ./run.sh                 start with the default data root
#   ./run.sh --root DIR      start with DIR as the data root
#   ./run.sh --demo          start against the local test BBS server, on a
#                            fresh data root that goes away at exit
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
# Only the program and the local test server of the demo: the tests and
# benchmarks are built by ./test.sh.
scripts/build.sh zavel2 zavel2-testserver
build="${BUILD_DIR:-build}"
for arg in "$@"; do
  if [ "$arg" = "--demo" ]; then
    export ZAVEL2_DEMO_SERVER="${ZAVEL2_DEMO_SERVER:-$PWD/$build/tests/zavel2-testserver}"
    export ZAVEL2_DEMO_FIXTURES="${ZAVEL2_DEMO_FIXTURES:-$PWD/tests/fixtures/bbs}"
  fi
done
exec "$build/zavel2" "$@"
