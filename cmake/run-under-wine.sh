#!/bin/sh
# Runs a cross-built program under Wine for ctest and the test discovery. Under load Wine now and
# then fails to start a program: it ends with a failure status within milliseconds and prints
# nothing (seen about once in a thousand starts). Such a start, and only such, is tried once more,
# with a note; a program that printed anything, or ran for a second, keeps its status.
output=$(mktemp) || exit 1
trap 'rm -f "$output"' EXIT
started=$(date +%s)
wine "$@" >"$output" 2>&1
status=$?
if [ "$status" -ne 0 ] && [ ! -s "$output" ] && [ $(($(date +%s) - started)) -le 1 ]; then
    echo "run-under-wine: $1 ended with status $status before printing anything; starting it again" >&2
    wine "$@" >"$output" 2>&1
    status=$?
fi
cat "$output"
exit "$status"
