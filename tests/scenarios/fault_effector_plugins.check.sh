#!/usr/bin/env bash
# Both faulty runs said "Aborted(TOLVEX)", each followed by the line naming the effector, its call
# and the reason; no runtime printed a terminate (the throw was caught, on win32 too); the kept
# frame came back unchanged.
set -uo pipefail
fail=0
aborted_after() { # marker: "Aborted(TOLVEX)" between this marker and the next
  sed -n "/^marker: $1/,/^marker: /p" "$OUTPUT" | grep -c '^\[message\] Aborted(TOLVEX)$'
}
[ "$(aborted_after 'apply faults')" -eq 2 ] || { echo "FAIL: the faulting apply did not abort both runs" >&2; fail=1; }
[ "$(aborted_after 'begin throws')" -eq 1 ] || { echo "FAIL: the throwing begin did not abort the run" >&2; fail=1; }
named() { # marker line: the line after each "Aborted(TOLVEX)" between this marker and the next
  sed -n "/^marker: $1/,/^marker: /p" "$OUTPUT" | grep -A1 '^\[message\] Aborted(TOLVEX)$' | grep -vFx -e '[message] Aborted(TOLVEX)' -e '--' |
    grep -vFx "$2"
}
[ -z "$(named 'apply faults' '[message] tp_apply_faults: effector_apply at frame 0: access violation writing 0x00000000')" ] ||
  { echo "FAIL: the faulting apply's line does not name it" >&2; fail=1; }
[ -z "$(named 'begin throws' '[message] tp_begin_throws: effector_begin: C++ exception: effector_begin gave up')" ] ||
  { echo "FAIL: the throwing begin's line does not name it" >&2; fail=1; }
grep -q 'terminate called' "$OUTPUT" && { echo "FAIL: a runtime reported a terminate" >&2; fail=1; }
grep -q '^marker: end' "$OUTPUT" || { echo "FAIL: the host did not reach the end" >&2; fail=1; }
cmp -s "$APP/kept.png" "$APP/reloaded.png" || { echo "FAIL: the kept frame changed" >&2; fail=1; }
exit $fail
