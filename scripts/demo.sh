#!/usr/bin/env bash
# Installs what is missing, builds MOXDESK, the engine and the databank tool, makes a fresh demo
# location (build/demo-prefix, or demo-prefix in $MOXDESK_BUILD_DIR) and opens MOXDESK on it, with
# the engine running beside it until MOXDESK closes. Ends with MOXDESK's exit status. Without a
# display, run it as: xvfb-run scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=$(realpath -m "${MOXDESK_BUILD_DIR:-build}")
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target moxdesk mox-engine databank
prefix="$build/demo-prefix"
rm -rf "$prefix"
scripts/make-demo-location.sh "$prefix"
export MOXDESK_PREFIX="$prefix"

"$build/engine/mox-engine" &
engine=$!
# An engine that has already ended is fine: stopping it must not change the demo's status.
trap 'kill "$engine" 2>/dev/null || true; wait "$engine" 2>/dev/null || true' EXIT

# MOXDESK's local pane opens on the directory it is started in.
cd "$prefix/drive_c/Documents"
status=0
"$build/app/moxdesk" || status=$?
exit "$status"
