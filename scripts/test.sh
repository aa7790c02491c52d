#!/usr/bin/env bash
# Configures, builds and tests: native, the benchmarks' quick run, native with sanitizers, the
# fuzzers' bounded run, then win32 under Wine with the build's own prefix. Every step is always
# tried; the status is non-zero when anything failed.
# The whole script is one block, read completely before it runs (safe to edit during a run).
{
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
failed=()

build_and_test() { # preset [command to run before the tests]
  local preset=$1 before=${2:-}
  echo "=== $preset: configure"
  cmake --preset "$preset" || { failed+=("$preset configure"); return; }
  echo "=== $preset: build"
  cmake --build --preset "$preset" -j "$jobs" || { failed+=("$preset build"); return; }
  echo "=== $preset: test"
  [ -z "$before" ] || "$before"
  ctest --preset "$preset" -j "$jobs" --output-on-failure || failed+=("$preset tests")
}

build_and_test native
# The benchmarks, built optimised as make bench builds them and run once on small sizes: the step
# fails when a benchmark cannot run, never on a figure (the machine is shared and noisy).
echo "=== bench: quick run"
JOBS=$jobs bash bench/run.sh --quick || failed+=("bench")
# The same native build with AddressSanitizer and UndefinedBehaviorSanitizer; the tests get the
# sanitizer options that leave fault signals to the fault guard (the misbehaving test plug-ins
# are built without sanitizers).
build_and_test asan
# The fuzzers' bounded run from their committed corpus (clang, at most 5 minutes of fuzzing).
echo "=== fuzz: bounded run"
bash fuzz/run.sh --smoke || failed+=("fuzz")

export WINEPREFIX=$PWD/build/win32/wineprefix WINEDEBUG=-all
# A Wine server left behind would keep the prefix (and a CI job's output) busy.
stop_wine() { [ -d "$WINEPREFIX" ] && wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
# One idle Wine process keeps the prefix's server and services up between the tests' programs,
# so each program starts in a fraction of a second instead of booting Wine again.
keep_wine_up() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  cmake/wine-run.sh --prefix "$WINEPREFIX" cmd /c "ping -n 7200 127.0.0.1 >nul" </dev/null >/dev/null 2>&1 &
}
build_and_test win32 keep_wine_up
stop_wine

if [ ${#failed[@]} -gt 0 ]; then
  echo "=== FAILED: ${failed[*]}"
  exit 1
fi
echo "=== all tests passed (native, bench, asan, fuzz, win32)"
exit 0
}
