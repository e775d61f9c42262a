#!/usr/bin/env bash
# Builds the Debian packages into build-package/: moxdesk-engine (mox-engine, the databank tool and
# the engine's systemd user unit) and moxdesk (the window, its menu entry and icons), which depends
# on the first. Neither the tests nor their libraries are built. Install the packages with:
#
#     apt install ./build-package/*.deb
#
# Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --packaging
output=$PWD/build-package
tree=$output/tree
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DMOXDESK_TESTS=OFF \
    -DMOXDESK_BENCHMARKS=OFF -DMOXDESK_FUZZ=OFF "$@"
cmake --build "$tree"
rm -f "$output"/*.deb
(cd "$tree" && cpack -G DEB -B "$output")
rm -rf "$output/_CPack_Packages"
ls "$output"/*.deb
