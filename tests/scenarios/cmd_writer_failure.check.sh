#!/usr/bin/env bash
# Frames 0 to 2 stay kept, frame 3 is not rendered (no header, no Z file, no temporary left),
# frame 4 is never rendered, the failure is reported with the writer's answer, then the file and
# the system's reason (a full disk, as the injection makes it), and the next command is not refused.
set -euo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
cat >"$APP/second.host" <<'HOST'
scene open $APP/failing.scene
window open
answer ok 2=on
press 17
expect message "rendering result saving error = 30"
expect file $APP/TOLVEXTemp/QUENBRIXEL_0_0002.z bytes=19200
expect no-file $APP/TOLVEXTemp/QUENBRIXEL_0_0003.txt
expect no-file $APP/TOLVEXTemp/QUENBRIXEL_0_0003.z
expect no-file $APP/TOLVEXTemp/QUENBRIXEL_0_0004.txt
echo "marker: after the failure"
# command_running is clear: the effector command runs over the kept frames 0 to 2.
answer ok 0=0 1=0 2=2
press 20
expect file $APP/TOLVEXTemp/QUENBRIXEL_Eff0_0002.i bytes=19200
# and the render command again, frame 0 alone.
answer ok 0=0 1=-1
press 17
echo "marker: end"
HOST
status=0
run_host "$APP/second.host" "$APP/second.txt" TOLVEX_FAIL_WRITES=QUENBRIXEL_0_0003.z || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: second run ended with $status" >&2; exit 1; }
out=$APP/second.txt
[ "$(grep -c '^\[message\] rendering result saving error = 30$' "$out")" -eq 1 ] || { echo "FAIL: failure not reported once" >&2; fail=1; }
# The line after it names frame 3's Z file and the system's own text.
case "$TARGET" in
  win32) reason='(There is not enough space on the disk\.|Disk full\.)' ;;  # Windows' text, Wine's
  *) reason='No space left on device' ;;
esac
cause=$(grep -A1 '^\[message\] rendering result saving error = 30$' "$out" | sed -n 2p)
printf '%s\n' "$cause" | grep -Eq '^\[message\] .*QUENBRIXEL_0_0003\.z could not be written: '"$reason"'$' ||
  { echo "FAIL: the line after the error: $cause" >&2; fail=1; }
grep -q 'Already execute' "$out" && { echo "FAIL: command_running stayed set" >&2; fail=1; }
grep -q 'Aborted' "$out" && { echo "FAIL: aborted" >&2; fail=1; }
for k in 0 1 2; do
  for ext in .txt .z .i .shdcmr _c.bmp; do
    [ -s "$APP/TOLVEXTemp/QUENBRIXEL_0_000$k$ext" ] || { echo "FAIL: kept frame $k lacks $ext" >&2; fail=1; }
  done
done
leftover=$(cd "$APP/TOLVEXTemp" && ls -A | grep -E '\.tmp(\.|$)' || true)
[ -z "$leftover" ] || { echo "FAIL: temporaries left: $leftover" >&2; fail=1; }
exit $fail
