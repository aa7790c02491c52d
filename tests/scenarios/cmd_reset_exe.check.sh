#!/usr/bin/env bash
# The stopped run leaves no movie (the run after it makes none).
set -uo pipefail
fail=0
stopped=$(sed -n '/^marker: exe/,/^marker: stopped/p' "$OUTPUT")
[ "$(printf '%s\n' "$stopped" | grep -c '^\[message\] Already execute at other scene\.$')" -eq 1 ] ||
  { echo "FAIL: the second command did not refuse exactly once" >&2; fail=1; }
printf '%s\n' "$stopped" | grep -c 'Aborted' >/dev/null && { echo "FAIL: the reset was reported as an abort" >&2; fail=1; }
sed -n '/^marker: stopped/,$p' "$OUTPUT" | grep -c 'Already execute' >/dev/null && { echo "FAIL: the lock stayed set" >&2; fail=1; }
grep -q '^marker: end' "$OUTPUT" || { echo "FAIL: the host did not reach the end" >&2; fail=1; }
# The stopped run made no movie, not even under another name.
[ -z "$(ls "$APP/TOLVEXTemp" | grep -i mov)" ] ||
  { echo "FAIL: movie files $(ls "$APP/TOLVEXTemp" | grep -i mov | tr '\n' ' ')" >&2; fail=1; }
exit $fail
