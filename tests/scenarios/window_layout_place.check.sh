#!/usr/bin/env bash
# Every press keeps the window's left and top at 100,50 and gives the size of the next mode; a
# window at -30,5 is brought back to 0,20, where the next press keeps it.
set -euo pipefail
got=$(grep '^window ' "$OUTPUT" | sed 's/ frame .*//' | tr '\n' ';')
want="window 100,50,289,229 (189 x 179);window 100,50,522,161 (422 x 111);window 100,50,522,229 (422 x 179);"
want+="window 100,50,289,229 (189 x 179);window 100,50,289,161 (189 x 111);"
want+="window -30,5,159,116 (189 x 111);window 0,20,422,131 (422 x 111);window 0,20,422,199 (422 x 179);"
want+="window 100,50,289,229 (189 x 179);"
if [ "$got" != "$want" ]; then
  echo "FAIL: the layout button placed the window elsewhere or gave other sizes:" >&2
  printf '%s\n' "$got" | tr ';' '\n' >&2
  exit 1
fi
