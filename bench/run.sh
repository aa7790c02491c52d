#!/usr/bin/env bash
# make bench: installs what the benchmarks need (OpenEXR's development package for the comparison
# with OpenEXR files), builds them optimised in build/h-bench and prints the table.
#   bench/run.sh [--reps N]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
build=build/h-bench

pkgs=(libopenexr-dev)
missing=()
for p in "${pkgs[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  echo "make bench: installing ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null ||
    { $SUDO apt-get update -qq && $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null; }
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVEX_TESTS=OFF >/dev/null
cmake --build "$build" --target tolvex_bench -j "$jobs"
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench-app/tolvex_bench" "$work/run" "$@"
