#!/usr/bin/env bash
set -euo pipefail
fail=0
first=$(sed -n '1,/^marker: after the stopped render/p' "$OUTPUT")
[ "$(printf '%s\n' "$first" | grep -c '^\[message\] Already execute at other scene\.$')" -eq 1 ] ||
  { echo "FAIL: the second command did not refuse exactly once" >&2; fail=1; }
# The refused exe asked nothing (no frame dialog of its own).
printf '%s\n' "$first" | grep -c 'Input Frame number for effectoring' >/dev/null && { echo "FAIL: the refused exe asked" >&2; fail=1; }
second=$(sed -n '/^marker: after the stopped render/,$p' "$OUTPUT")
printf '%s\n' "$second" | grep -c 'Already execute' >/dev/null && { echo "FAIL: the flag stayed set" >&2; fail=1; }
exit $fail
