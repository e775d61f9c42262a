#!/usr/bin/env bash
# Cross-builds the toolkit-free core (platform, databank, protocol, engine, the databank tool and
# their tests) for 64-bit Windows with MinGW-w64 in build-windows/ and runs the tests under Wine
# through ctest. Needs no display. Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows
build=${MOXDESK_BUILD_DIR:-build-windows}

# A Wine prefix of the build's own, so that the tests touch nothing of the user's.
export WINEPREFIX=${WINEPREFIX:-$PWD/$build/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset DISPLAY WAYLAND_DISPLAY

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMOXDESK_WERROR=ON -DMOXDESK_BENCHMARKS=OFF -DMOXDESK_GTEST_SOURCE_DIR=/usr/src/googletest "$@"
cmake --build "$build"

# Wine's server is started here, before ctest: started cold from inside a test, it inherits ctest's
# output pipe and keeps it open, and ctest waits on it until its timeout.
# A server left running by an earlier run is stopped first, since the persistent one will not start
# beside it.
mkdir -p "$WINEPREFIX"
wineserver -k >/dev/null 2>&1 || true
wineserver -w
wineserver -p
wine cmd /c exit >/dev/null 2>&1
trap 'wineserver -k || true' EXIT
ctest --test-dir "$build" --output-on-failure -j"${MOXDESK_TEST_JOBS:-2}"
