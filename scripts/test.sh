#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors under AddressSanitizer (leak
# checks included) and UndefinedBehaviorSanitizer in build-sanitize/, runs every test, then the
# quick stress campaigns on that build (stress/run.sh, docs/RELIABILITY.md); any sanitizer finding
# fails its test or campaign. Tests run two at a time (MOXDESK_TEST_JOBS), their temporary files in
# memory unless TMPDIR says otherwise.
# MOXDESK_TEST_SANITIZE=0 does the same on a plain build in build/ (quicker, for a first check).
# Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
options=()
if [ "${MOXDESK_TEST_SANITIZE:-1}" = 1 ]; then
    build=${MOXDESK_BUILD_DIR:-build-sanitize}
    # The benchmarks are measured on a plain build; under the sanitizers their figures mean nothing.
    options=(-DMOXDESK_SANITIZE=ON -DMOXDESK_BENCHMARKS=OFF)
    export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
else
    build=${MOXDESK_BUILD_DIR:-build}
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOXDESK_WERROR=ON "${options[@]}" "$@"
cmake --build "$build"
# The tests' temporary files go to memory where the machine has a memory file system: they wait on
# no disk, and every test makes its own folder there.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    TMPDIR=$(mktemp -d /dev/shm/moxdesk-tests.XXXXXX)
    # Open to all as /tmp is: the test SSH server, started as root, drops to another user.
    chmod 1777 "$TMPDIR"
    export TMPDIR
    trap 'rm -rf "$TMPDIR"' EXIT
fi
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j"${MOXDESK_TEST_JOBS:-2}"
stress/run.sh quick "$build"
