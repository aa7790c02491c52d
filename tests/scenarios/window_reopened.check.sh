#!/usr/bin/env bash
# The effected frame of the reopened window is the fogged kept frame, not a copy of it.
set -euo pipefail
dir=$APP/TOLVEXTemp
if cmp -s "$dir/QUENBRIXEL_0_0000.i" "$dir/QUENBRIXEL_Eff0_0000.i"; then
  echo "FAIL: the effected frame equals the kept frame: exe ran no effector" >&2
  exit 1
fi
