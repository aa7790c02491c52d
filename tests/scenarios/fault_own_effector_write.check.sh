#!/usr/bin/env bash
# The own effector cannot keep frame 1 (its image file and that of the effected frame 1 cannot be
# created): each lost write is reported with the writer's answer, and frames 0 and 2 are kept
# whole. Then the last effected frame cannot be written: reported before the rendering returns.
set -uo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
cat >"$APP/second.host" <<'HOST'
scene open $APP/owned.scene
window open
host-render 0 2
echo "marker: end"
HOST
run_host "$APP/second.host" "$APP/second.txt" TOLVEX_FAIL_WRITES=_0001.i ||
  { echo "FAIL: the second host ended with status $?" >&2; fail=1; }
out=$APP/second.txt
[ "$(grep -c '^\[message\] rendering result saving error = 20$' "$out")" -eq 1 ] ||
  { echo "FAIL: the lost kept frame 1 was not reported once" >&2; fail=1; }
[ "$(grep -c '^\[message\] effectored result saving error = 20$' "$out")" -eq 1 ] ||
  { echo "FAIL: the lost effected frame 1 was not reported once" >&2; fail=1; }
[ "$(grep -c 'saving error' "$out")" -eq 2 ] || { echo "FAIL: other frames reported" >&2; fail=1; }
for name in QUENBRIXEL_0 QUENBRIXEL_Eff0; do
  for k in 0 2; do
    for ext in .z .i; do
      [ "$(stat -c %s "$APP/TOLVEXTemp/${name}_000$k$ext" 2>/dev/null)" = 768 ] || { echo "FAIL: ${name}_000$k$ext" >&2; fail=1; }
    done
  done
  [ -e "$APP/TOLVEXTemp/${name}_0001.i" ] && { echo "FAIL: ${name}_0001.i exists" >&2; fail=1; }
done
grep -q '^marker: end' "$out" || { echo "FAIL: the host did not reach the end" >&2; fail=1; }

# The last effected frame is stored when the rendering ends: its failure is reported before the
# rendering returns, and the kept frame 2 is in place by then.
cat >"$APP/last.host" <<'HOST'
scene open $APP/owned.scene
window open
host-render 0 2
echo "marker: rendered"
expect file $APP/TOLVEXTemp/QUENBRIXEL_0_0002.i bytes=768
echo "marker: end"
HOST
run_host "$APP/last.host" "$APP/last.txt" TOLVEX_FAIL_WRITES=QUENBRIXEL_Eff0_0002.i ||
  { echo "FAIL: the third host ended with status $?" >&2; fail=1; }
before=$(sed -n '/^marker: rendered$/q; p' "$APP/last.txt")
[ "$(grep -c '^\[message\] effectored result saving error = 20$' <<<"$before")" -eq 1 ] ||
  { echo "FAIL: the lost last effected frame was not reported once before the rendering returned" >&2; fail=1; }
[ "$(grep -c 'saving error' "$APP/last.txt")" -eq 1 ] || { echo "FAIL: other frames reported" >&2; fail=1; }
grep -q '^marker: end' "$APP/last.txt" || { echo "FAIL: the third host did not reach the end" >&2; fail=1; }
exit $fail
