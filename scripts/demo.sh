#!/usr/bin/env bash
# Installs what is missing, builds the programs, makes a fresh demo location (build/demo-prefix)
# and opens MOXDESK on it. Without a display, run it as: xvfb-run scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${MOXDESK_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target moxdesk
repository=$PWD
prefix="$repository/$build/demo-prefix"
rm -rf "$prefix"
scripts/make-demo-location.sh "$prefix"
# MOXDESK's local pane opens on the directory it is started in.
cd "$prefix/drive_c/Documents"
MOXDESK_PREFIX="$prefix" exec "$repository/$build/app/moxdesk"
