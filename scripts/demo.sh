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
# The host's demo command, once the host has one; until then a small host script that shows the
# controller window.
fallback=""
for f in demo-fallback.host host_window_tolvex.host; do
  if [ -f "$root/tests/scenarios/$f" ]; then fallback=$root/tests/scenarios/$f; break; fi
done
if ./tolvex-host help | grep -Eq '^[[:space:]]*tolvex-host demo\b'; then
  echo "make demo: running $out/tolvex-host demo"
  ./tolvex-host demo
elif [ -n "$fallback" ]; then
  echo "make demo: the host has no demo command yet; running ${fallback#"$root"/}"
  ./tolvex-host run "$fallback"
else
  echo "make demo: the host has no demo command yet and there is no demo script;" \
    "the installed host folder is $out" >&2
  exit 0
fi
echo "make demo: done; the host folder with its results is $out"
