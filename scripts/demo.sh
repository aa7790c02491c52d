#!/usr/bin/env bash
# Builds the native target, installs a complete host application folder into demo-out/ and runs
# the reference host's demo there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
out=$PWD/demo-out

cmake --preset native
cmake --build --preset native -j "$jobs"
rm -rf "$out"
cmake --install build/native --prefix "$out"

if [ ! -x "$out/tolvex-host" ]; then
  echo "make demo: the reference host is not built yet (no host/main.cpp); nothing to run." >&2
  exit 0
fi
cd "$out"
# The host's demo command, once the host has one; until then the smallest host script there is.
if ./tolvex-host help | grep -Eq '^[[:space:]]*tolvex-host demo\b'; then
  echo "make demo: running $out/tolvex-host demo"
  ./tolvex-host demo
elif [ -f "$root/tests/scenarios/demo-fallback.host" ]; then
  echo "make demo: the host has no demo command yet; running tests/scenarios/demo-fallback.host"
  ./tolvex-host run "$root/tests/scenarios/demo-fallback.host"
else
  echo "make demo: the host has no demo command yet and there is no tests/scenarios/demo-fallback.host;" \
    "the installed host folder is $out" >&2
  exit 0
fi
echo "make demo: done; the host folder with its results is $out"
