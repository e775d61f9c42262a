#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and runs every test.
# Extra arguments go to cmake's configure step (for example -DMOXDESK_SANITIZE=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${MOXDESK_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOXDESK_WERROR=ON "$@"
cmake --build "$build"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure
