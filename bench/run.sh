#!/usr/bin/env bash
# make bench: builds the benchmarks optimised in build/h-bench and prints the table. `make deps`
# (which make bench runs first) installs OpenEXR's development package for the comparison with
# OpenEXR files; without it that comparison is left out. Then the same for the win32 build under Wine.
#   bench/run.sh [--reps N] [--quick]
# --quick runs every benchmark once on small sizes (what CI runs: its figures mean nothing).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
build=build/h-bench

# The same benchmarks on the product's own target: the win32 build (build/h-bench-win32) under Wine
# with a prefix of its own, every floor measured under Wine in the same run.
win32_build=build/h-bench-win32
export WINEPREFIX=$PWD/$win32_build/wineprefix WINEDEBUG=-all

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVEX_TESTS=OFF >/dev/null
cmake --build "$build" --target tolvex_bench -j "$jobs"
cmake -S . -B "$win32_build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DTOLVEX_TESTS=OFF >/dev/null
cmake --build "$win32_build" --target tolvex_bench -j "$jobs"
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-bench.XXXXXX")
finish() {
  [ -d "$WINEPREFIX" ] && wineserver -k >/dev/null 2>&1
  rm -rf "$work"
}
trap finish EXIT
status=0
"$build/bench-app/tolvex_bench" "$work/run" "$@" || status=1
echo
# Wine's drive Z: is the root folder.
win32_work="Z:${work//\//\\}\\run-win32"
cmake/wine-run.sh --standalone "$win32_build/bench-app/tolvex_bench.exe" "$win32_work" "$@" || status=1
exit $status
