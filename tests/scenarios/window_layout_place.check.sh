#!/usr/bin/env bash
# Every press keeps the window's left and top at 100,50 and gives the size of the next mode.
set -euo pipefail
got=$(grep '^window ' "$OUTPUT" | sed 's/ frame .*//' | tr '\n' ';')
want="window 100,50,289,229 (189 x 179);window 100,50,522,161 (422 x 111);window 100,50,522,229 (422 x 179);"
want+="window 100,50,289,229 (189 x 179);window 100,50,289,161 (189 x 111);"
if [ "$got" != "$want" ]; then
  echo "FAIL: the layout button moved the window or gave other sizes:" >&2
  printf '%s\n' "$got" | tr ';' '\n' >&2
  exit 1
fi
