#!/usr/bin/env bash
# Both windows after the mode was stored open wide and tall at their place.
set -euo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
[ "$(grep -c '^\[window\] TOLVEX: 69 controls, window 40,60,' "$OUTPUT")" -eq 2 ] || { echo "FAIL: windows not at 40,60" >&2; fail=1; }
grep -q '^window 40,60,462,239 (422 x 179)' "$OUTPUT" || { echo "FAIL: the reopened window is not 422 x 179" >&2; fail=1; }
cat >"$APP/second.host" <<'HOST'
window open
HOST
status=0
run_host "$APP/second.host" "$APP/second.txt" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: second run ended with $status" >&2; exit 1; }
grep -q '^\[window\] TOLVEX: 69 controls, window 40,60,462,239 (422 x 179)$' "$APP/second.txt" ||
  { echo "FAIL: a new host process does not open the stored mode at 422 x 179" >&2; fail=1; }
exit $fail
