#!/usr/bin/env bash
# make bench: builds the benchmarks optimised in build/h-bench and prints the table. `make deps`
# (which make bench runs first) installs OpenEXR's development package for the comparison with
# OpenEXR files; without it that comparison is left out. Then the same for the win32 build under
# Wine, whose effector passes are set against the native ones of this run; then, when run as root,
# rows 1 and 2 again natively on a journaled ext4 image mounted from a file of the work area.
#   bench/run.sh [--reps N] [--quick] [--rows 1,2,...]
# --quick runs every benchmark once on small sizes (what CI runs: its figures mean nothing).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
build=build/h-bench

# The same benchmarks on the product's own target: the win32 build (build/h-bench-win32) under Wine
# with a prefix of its own, every floor measured under Wine in the same run.
win32_build=build/h-bench-win32
export WINEPREFIX=$PWD/$win32_build/wineprefix WINEDEBUG=-all

quick=0
repeat_args=() # the options for the ext4 repeat: every one but --rows
args=("$@")
for ((i = 0; i < ${#args[@]}; ++i)); do
  case ${args[i]} in
    --quick) quick=1; repeat_args+=(--quick) ;;
    --rows) ((++i)) ;;
    *) repeat_args+=("${args[i]}") ;;
  esac
done

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVEX_TESTS=OFF >/dev/null
cmake --build "$build" --target tolvex_bench -j "$jobs"
cmake -S . -B "$win32_build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DTOLVEX_TESTS=OFF >/dev/null
cmake --build "$win32_build" --target tolvex_bench -j "$jobs"
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-bench.XXXXXX")
image=$work/ext4.img
mounted=$work/ext4
# Each step on its own: a wineserver already gone, or a failed unmount, must not keep the rest from running.
finish() {
  set +e
  [ -d "$WINEPREFIX" ] && wineserver -k >/dev/null 2>&1
  if mountpoint -q "$mounted" 2>/dev/null; then umount "$mounted" || umount -l "$mounted"; fi
  rm -rf "$work"
}
trap finish EXIT
status=0
native=$build/bench-app/tolvex_bench
"$native" "$work/run" "$@" --record-figures "$work/native-figures" || status=1
echo
# Wine's drive Z: is the root folder. Wine cannot see the folder's file system: it is passed.
win32_work="Z:${work//\//\\}\\run-win32"
win32_figures=()
[ -f "$work/native-figures" ] && win32_figures=(--native-figures "Z:${work//\//\\}\\native-figures")
cmake/wine-run.sh --standalone "$win32_build/bench-app/tolvex_bench.exe" "$win32_work" "$@" \
  --disk "$("$native" disk "$work")" "${win32_figures[@]}" || status=1

# Rows 1 and 2 (row 3 comes with 2) again on a journaled ext4 file system: mkfs.ext4's defaults,
# its journal among them, in an image file of the work area, loop-mounted.
if [ "$(id -u)" = 0 ]; then
  echo
  size=3G
  [ $quick = 1 ] && size=256M
  if ! command -v mkfs.ext4 >/dev/null; then
    echo "rows 1 and 2 on ext4: left out (no mkfs.ext4)"
  elif ! truncate -s "$size" "$image" || ! mkfs.ext4 -q -F "$image" || ! mkdir -p "$mounted" ||
    ! mount -o loop "$image" "$mounted" 2>"$work/mount-error"; then
    echo "rows 1 and 2 on ext4: left out (the image could not be mounted: $(tr '\n' ' ' <"$work/mount-error" 2>/dev/null))"
  else
    echo "rows 1 and 2 again, on a journaled ext4 image ($size, loop-mounted):"
    "$native" "$mounted/run" "${repeat_args[@]}" --rows 1,2 || status=1
    umount "$mounted"
  fi
  rm -f "$image"
fi
exit $status
