#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors under AddressSanitizer (leak
# checks included) and UndefinedBehaviorSanitizer in build-sanitize/, runs every test, then the
# quick stress campaigns on that build (stress/run.sh, docs/RELIABILITY.md); any sanitizer finding
# fails its test or campaign.
# MOXDESK_TEST_SANITIZE=0 does the same on a plain build in build/ (quicker, for a first check).
# Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
options=()
if [ "${MOXDESK_TEST_SANITIZE:-1}" = 1 ]; then
    build=${MOXDESK_BUILD_DIR:-build-sanitize}
    options=(-DMOXDESK_SANITIZE=ON)
    export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
else
    build=${MOXDESK_BUILD_DIR:-build}
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOXDESK_WERROR=ON "${options[@]}" "$@"
cmake --build "$build"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure
stress/run.sh quick "$build"
