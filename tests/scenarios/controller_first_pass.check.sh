#!/usr/bin/env bash
# The popups' items after the first pass without plug-ins on an old host.
set -euo pipefail
fail=0
want() { grep -qxF -- "$1" "$OUTPUT" || { echo "FAIL: no line: $1" >&2; fail=1; }; }
want '  items "Custum Attr"'
want '  items "1|2|3|4|5|6|7|8|9|10"'
# Once after the first pass and once after the activation: the same two items.
[ "$(grep -cxF '  items "none|Save each image(TOLVEX)"' "$OUTPUT")" -eq 2 ] ||
  { echo "FAIL: effector popup is not \"none|Save each image(TOLVEX)\" after both passes" >&2; fail=1; }
grep -q 'Sharpen' "$OUTPUT" && { echo "FAIL: built-in module listed on host 36035" >&2; fail=1; }
# Before and after the pass the scene has the same modified mark.
marks=$(grep '^scene "first"' "$OUTPUT" | awk '{ print $3 }' | sort -u | wc -l)
[ "$(grep -c '^scene "first"' "$OUTPUT")" -eq 2 ] && [ "$marks" -eq 1 ] || { echo "FAIL: modified mark changed" >&2; fail=1; }
grep -q '^\[notify\] activate: true' "$OUTPUT" || { echo "FAIL: activation after a re-run request answered false" >&2; fail=1; }
exit $fail
