#!/usr/bin/env bash
# Builds the native target, installs a private host application folder (build/demo-host) and runs
# the reference host's demo from the repository folder, so that its results land in demo-out/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
host_folder=$PWD/build/demo-host

cmake --preset native
cmake --build --preset native -j "$jobs"
rm -rf "$host_folder"
cmake --install build/native --prefix "$host_folder"
"$host_folder/tolvex-host" demo "$@"
