#!/usr/bin/env bash
# Installs what is missing, builds MOXDESK and the engine, makes a fresh demo location
# (build/demo-prefix) and opens MOXDESK on it, with the engine running beside it until MOXDESK
# closes. Without a display, run it as: xvfb-run scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${MOXDESK_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target moxdesk mox-engine
repository=$PWD
prefix="$repository/$build/demo-prefix"
rm -rf "$prefix"
scripts/make-demo-location.sh "$prefix"
export MOXDESK_PREFIX="$prefix"

"$repository/$build/engine/mox-engine" &
engine=$!
trap 'kill "$engine" 2>/dev/null; wait "$engine" 2>/dev/null || true' EXIT

# MOXDESK's local pane opens on the directory it is started in.
cd "$prefix/drive_c/Documents"
"$repository/$build/app/moxdesk"
