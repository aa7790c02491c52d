#!/usr/bin/env bash
# Both faulty runs said "Aborted(TOLVEX)"; the kept frame came back unchanged.
set -uo pipefail
fail=0
aborted_after() { # marker: "Aborted(TOLVEX)" between this marker and the next
  sed -n "/^marker: $1/,/^marker: /p" "$OUTPUT" | grep -c '^\[message\] Aborted(TOLVEX)$'
}
[ "$(aborted_after 'apply faults')" -eq 2 ] || { echo "FAIL: the faulting apply did not abort both runs" >&2; fail=1; }
[ "$(aborted_after 'begin throws')" -eq 1 ] || { echo "FAIL: the throwing begin did not abort the run" >&2; fail=1; }
grep -q '^marker: end' "$OUTPUT" || { echo "FAIL: the host did not reach the end" >&2; fail=1; }
cmp -s "$APP/kept.png" "$APP/reloaded.png" || { echo "FAIL: the kept frame changed" >&2; fail=1; }
exit $fail
