#!/bin/sh
# Runs a fuzzer (or all of them, one after another) on its seed corpus.
#   fuzz/run.sh <line_reader|query|set_model|leading_number|request|all> <seconds|Nruns> [libFuzzer options...]
# "600" runs for 600 seconds, "N10000000" for ten million executions. New inputs go to
# $FUZZ_WORK/<target> (default build-fuzz/corpus), never into the seed corpus; a failing input is
# saved there as crash-*. Build first:
#   CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
#       -DMOXDESK_FUZZ=ON -DMOXDESK_SANITIZE=ON -DMOXDESK_BENCHMARKS=OFF
#   cmake --build build-fuzz --target <target>_fuzzer
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
work=${FUZZ_WORK:-$build/corpus}
targets="line_reader query set_model leading_number request"

if [ $# -lt 2 ]; then
    echo "usage: $0 <$(echo $targets | tr ' ' '|')|all> <seconds|Nruns> [libFuzzer options...]" >&2
    exit 2
fi
which=$1
amount=$2
shift 2
[ "$which" = all ] && which=$targets

case $amount in
N*) limit="-runs=${amount#N}" ;;
*) limit="-max_total_time=$amount" ;;
esac

# Databanks are written and read on every input: keep them in memory where the host allows.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    TMPDIR=/dev/shm
    export TMPDIR
fi

# Every input makes and frees thousands of small blocks (paths, lines, directory handles). Without
# the stacks of where each block was made and freed, and with a smaller quarantine of freed blocks,
# the fuzzers run about 40% faster; a report then names the faulty access only, and running the
# fuzzer program on its saved input (not through this script) gives the whole report.
ASAN_OPTIONS=${ASAN_OPTIONS-malloc_context_size=0:quarantine_size_mb=16}
export ASAN_OPTIONS

for target in $which; do
    program=$build/fuzz/${target}_fuzzer
    [ -x "$program" ] || { echo "$program is not built" >&2; exit 2; }
    mkdir -p "$work/$target"
    dict=""
    [ -f "$root/fuzz/$target.dict" ] && dict="-dict=$root/fuzz/$target.dict"
    echo "== $target ($limit)"
    "$program" $limit $dict -artifact_prefix="$work/$target/" -print_final_stats=1 "$@" \
        "$work/$target" "$root/fuzz/corpus/$target"
done
