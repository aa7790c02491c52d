#!/usr/bin/env bash
# Configures, builds and tests both targets: native, then win32 under Wine with the build's own
# prefix. Both targets are always tried; the status is non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
failed=()

build_and_test() { # preset
  local preset=$1
  echo "=== $preset: configure"
  cmake --preset "$preset" || { failed+=("$preset configure"); return; }
  echo "=== $preset: build"
  cmake --build --preset "$preset" -j "$jobs" || { failed+=("$preset build"); return; }
  echo "=== $preset: test"
  ctest --preset "$preset" -j "$jobs" --output-on-failure || failed+=("$preset tests")
}

build_and_test native

export WINEPREFIX=$PWD/build/win32/wineprefix WINEDEBUG=-all
build_and_test win32
# A Wine server left behind would keep the prefix (and a CI job's output) busy.
if [ -d "$WINEPREFIX" ]; then
  wineserver -k >/dev/null 2>&1 || true
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "=== FAILED: ${failed[*]}"
  exit 1
fi
echo "=== all tests passed (native, win32)"
