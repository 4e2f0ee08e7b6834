#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
#   ./run.sh                 start with the default data root
#   ./run.sh --root DIR      start with DIR as the data root
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
exec "${BUILD_DIR:-build}/zavel2" "$@"
