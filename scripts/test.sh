#!/usr/bin/env bash
# Installs what is missing, builds everything once with warnings as errors under AddressSanitizer
# and UndefinedBehaviorSanitizer, runs every test, then the quick stress campaigns on that build.
# Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${MOXDESK_BUILD_DIR:-build-sanitize}
# Any finding ends the program that made it: a test or campaign with a finding fails.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOXDESK_WERROR=ON -DMOXDESK_SANITIZE=ON "$@"
cmake --build "$build" -j2
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure
stress/run.sh quick "$build"
