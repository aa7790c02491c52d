#!/usr/bin/env bash
# make bench: builds the benchmarks optimised in build/h-bench and prints the table. `make deps`
# (which make bench runs first) installs OpenEXR's development package for the comparison with
# OpenEXR files; without it that comparison is left out.
#   bench/run.sh [--reps N] [--quick]
# --quick runs every benchmark once on small sizes (what CI runs: its figures mean nothing).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
build=build/h-bench

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVEX_TESTS=OFF >/dev/null
cmake --build "$build" --target tolvex_bench -j "$jobs"
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench-app/tolvex_bench" "$work/run" "$@"
