#!/usr/bin/env bash
# make clean: removes what the make targets and the README's examples made in the repository: every
# folder in build/ (the presets' native, win32 and asan, the fuzzers', the demo's and the farm demo's
# host folders, the local Slurm cluster's folder, the benchmarks' native and win32 builds, and any
# other that a target makes there) and the demos' output folders, each only when a demo made it (it
# carries the demo's mark), so that a folder of the same name that is not one stays.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
remove() { # PATH: removes it, says so
  [ -e "$1" ] || return 0
  if rm -rf "$1"; then echo "clean: removed $1"; else echo "clean: cannot remove $1" >&2; status=1; fi
}
for b in build/* build/.[!.]*; do [ -e "$b" ] && remove "$b"; done
[ -d build ] && rmdir build 2>/dev/null && echo "clean: removed build"
for base in demo-out small-demo; do
  for d in "$base" "$base.partial" "$base.old"; do
    if [ -f "$d/.tolvex-demo" ]; then remove "$d"; elif [ -e "$d" ]; then echo "clean: $d is not a demo's output; left alone"; fi
  done
done
if [ -f farm-out/.farm-demo ]; then remove farm-out; elif [ -e farm-out ]; then echo "clean: farm-out is not the farm demo's output; left alone"; fi
exit $status
