#!/usr/bin/env bash
# The frame went into the root of drive C and nowhere else; the prefix's drive is left clean.
set -euo pipefail
fail=0
root=$BUILD/wineprefix/drive_c
for f in QUENBRIXEL_0_0000.txt QUENBRIXEL_0_0000.z QUENBRIXEL_0_0000.i; do
  [ -f "$root/$f" ] || { echo "FAIL: $f is not in the root of drive C" >&2; fail=1; }
done
rm -f "$root"/QUENBRIXEL_0_0000* "$root"/QUENBRIXEL_TOLVEX.lock
stray=$(cd "$APP" && find . -name 'QUENBRIXEL_*' ! -name QUENBRIXEL_TOLVEX.lock)
[ -z "$stray" ] || { echo "FAIL: frames in the host folder: $stray" >&2; fail=1; }
exit $fail
