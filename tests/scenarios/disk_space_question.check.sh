#!/usr/bin/env bash
# With the disk said to have 100 kB free (TOLVEX_FREE_SPACE), render, the effector pass and
# "Copy from section 0" each ask before they begin, with the estimate of 4 frames of 80 x 60 without
# real colour (61 696 bytes each; the copy: 4 kept and 2 effected frames). No ends the command with
# nothing written (the copy not even the section's record); yes writes every frame. With room, no
# command asks (an unanswered question would end the run with status 2).
set -euo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
cat >"$APP/tight.host" <<'HOST'
scene open $APP/roomy.scene
window open
answer ok 2=on
answer no
press 17
expect box "needs 246.8 kB, 100.0 kB free: go on?"
expect no-file $APP/TOLVEXTemp/QUENBRIXEL_0_0000.txt
expect no-file $APP/TOLVEXTemp/QUENBRIXEL_0_0000.z
answer ok 2=on
answer yes
press 17
expect file $APP/TOLVEXTemp/QUENBRIXEL_0_0003.z bytes=19200
echo "marker: rendered"
answer ok 0=0 1=0 2=3
answer no
press 20
expect no-file $APP/TOLVEXTemp/QUENBRIXEL_Eff0_0000.txt
answer ok 0=0 1=1 2=2
answer yes
press 20
expect file $APP/TOLVEXTemp/QUENBRIXEL_Eff0_0001.i bytes=19200
expect no-file $APP/TOLVEXTemp/QUENBRIXEL_Eff0_0000.txt
echo "marker: effected"
answer yes
answer no
menu 25 "Copy from section 0"
expect no-file $APP/TOLVEXTemp/QUENBRIXEL_1_0000.txt
echo "marker: copy refused"
answer yes
answer yes
menu 25 "Copy from section 0"
expect file $APP/TOLVEXTemp/QUENBRIXEL_1_0003.z bytes=19200
expect file $APP/TOLVEXTemp/QUENBRIXEL_Eff1_0002.i bytes=19200
HOST
status=0
run_host "$APP/tight.host" "$APP/tight.txt" TOLVEX_FREE_SPACE=100000 || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the tight run ended with $status" >&2; exit 1; }
out=$APP/tight.txt
asks=$(grep -F '[ask] needs ' "$out" || true)
want='[ask] needs 246.8 kB, 100.0 kB free: go on?
[ask] needs 246.8 kB, 100.0 kB free: go on?
[ask] needs 246.8 kB, 100.0 kB free: go on?
[ask] needs 123.4 kB, 100.0 kB free: go on?
[ask] needs 370.2 kB, 100.0 kB free: go on?
[ask] needs 370.2 kB, 100.0 kB free: go on?'
[ "$asks" = "$want" ] || { printf 'FAIL: the questions were:\n%s\n' "$asks" >&2; fail=1; }
# The question comes before the first frame is written, and after the copy's own question.
grep -B2 -F '[ask] needs 370.2 kB' "$out" | grep -q '^\[ask\] May I ' || { echo "FAIL: the copy's question order" >&2; fail=1; }
exit $fail
