#!/usr/bin/env bash
# Runs the stress campaigns and prints their figures; exits non-zero when any campaign found a
# violation (or failed to run).
#   stress/run.sh quick|full [build-dir] [campaign...]
# quick takes about a minute (CI); full takes the figures of docs/RELIABILITY.md (about half
# an hour: each campaign is also bounded in time, and prints how much it did).
# The campaigns' databanks go to $TMPDIR, by default a memory file system: a killed process leaves
# the same file contents there as on a disk, and the writers' fsyncs do not slow the rounds down.
set -uo pipefail
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
scale=${1:-quick}
build=${2:-build}
shift $(( $# > 2 ? 2 : $# ))
campaigns=("$@")
[ ${#campaigns[@]} -eq 0 ] && campaigns=(kill_loop io_error_sweep hammer slow_writers stale_cache spool confinement_race concurrent_requests)

# Arguments of each campaign at each scale (see the comment at the top of each program).
declare -A quick=(
  [kill_loop]="15 8"          # kills per kind, seconds per kind
  [io_error_sweep]="37"       # stride of N
  [hammer]="400 30"           # operations per writer, seconds
  [slow_writers]="1"          # rounds of the four cases
  [stale_cache]="200"         # trials
  [spool]="200 60 8"          # requests per producer, seconds, producers killed
  [confinement_race]="200 30 100" # blind rounds, seconds per mode, timed copies
  [concurrent_requests]="120 40" # requests, seconds (a third argument replays a seed)
)
declare -A full=(
  [kill_loop]="10000 1200"
  [io_error_sweep]="1"
  [hammer]="100000 1800"
  [slow_writers]="3"
  [stale_cache]="1000"
  [spool]="10000 600 200"
  [confinement_race]="2000 600 1000"
  [concurrent_requests]="2000 900"
)
case "$scale" in
  quick) declare -n arguments=quick ;;
  full) declare -n arguments=full ;;
  *) echo "usage: $0 quick|full [build-dir] [campaign...]" >&2; exit 2 ;;
esac

status=0
passed=0
failed=0
for campaign in "${campaigns[@]}"; do
  program="$build/stress/stress_$campaign"
  if [ ! -x "$program" ]; then
    echo "stress: $program is not built" >&2
    failed=$((failed + 1))
    status=1
    continue
  fi
  echo "== $campaign (${arguments[$campaign]})"
  start=$(date +%s)
  # shellcheck disable=SC2086
  if "$program" ${arguments[$campaign]}; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    status=1
  fi
  echo "== $campaign took $(( $(date +%s) - start )) s"
done
echo "stress: $passed passed, $failed failed"
exit $status
