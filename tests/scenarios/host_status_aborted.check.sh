#!/usr/bin/env bash
# The fault's line follows "Aborted(TOLVEX)"; the run's last word names the command's line; nothing
# of a runtime's "terminate called" (the fault was caught).
set -uo pipefail
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
after=$(grep -A1 '^\[message\] Aborted(TOLVEX)$' "$OUTPUT" | sed -n 2p)
[ "$after" = "[message] tp_apply_faults_late: effector_apply at frame 3: access violation writing 0x00000000" ] ||
  bad "the line after Aborted(TOLVEX): $after"
grep -qF 'host_status_aborted.host:16: the command ended with "Aborted(TOLVEX)": tp_apply_faults_late: effector_apply at frame 3' "$OUTPUT" ||
  bad "no report of the aborted command at line 16"
grep -q 'marker: not reached' "$OUTPUT" && bad "the script went on after the aborted command"
grep -q 'terminate called' "$OUTPUT" && bad "a runtime reported a terminate"
exit $fail
