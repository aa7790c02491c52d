#!/usr/bin/env bash
# The failed run left no movie; section 1's frames are whole.
set -uo pipefail
fail=0
for f in 0 1 2; do
  n=$(printf %04d $f)
  for ext in z i; do
    [ "$(stat -c %s "$APP/QUENBRIXEL_1_$n.$ext" 2>/dev/null)" = 768 ] || { echo "FAIL: section 1 frame $f .$ext" >&2; fail=1; }
  done
done
cmp -s "$APP/section1_before.png" "$APP/section1_after.png" || { echo "FAIL: section 1 changed" >&2; fail=1; }
[ "$(grep -c '^\[message\] effectored result saving error = 40$' "$OUTPUT")" -eq 1 ] ||
  { echo "FAIL: the failed frame was not reported once" >&2; fail=1; }
grep -q 'Aborted' "$OUTPUT" && { echo "FAIL: the failed write was reported as an abort" >&2; fail=1; }
grep -q '^marker: end' "$OUTPUT" || { echo "FAIL: the host did not reach the end" >&2; fail=1; }
# No movie of the failed run, not even under another name, beside section 1's frames.
[ -z "$(ls "$APP" | grep -i mov)" ] || { echo "FAIL: movie files $(ls "$APP" | grep -i mov | tr '\n' ' ')" >&2; fail=1; }
exit $fail
