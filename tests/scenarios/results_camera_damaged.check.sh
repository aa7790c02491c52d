#!/usr/bin/env bash
# The damaged camera record: the restore reports the host's error and the window goes on.
set -uo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
printf 'tolvex-host camera 1\nposition 1 2\n' >"$APP/TOLVEXTemp/QUENBRIXEL_2_0000.shdcmr"
part2=$PWD/results_camera_damaged.part2
cat >"$part2" <<'SCRIPT'
scene open $APP/castle.scene
window open
camera position 9 9 9
answer yes
menu 34 0
expect box "May I restore camera setting at rendering?"
expect message "damaged camera record:"
show scene
echo "marker: end"
SCRIPT
run_host "$part2" "$PWD/part2.txt"
status=$?
[ $status -eq 0 ] || { echo "FAIL: the second host ended with status $status" >&2; cat "$PWD/part2.txt" >&2; fail=1; }
grep -q '^marker: end' "$PWD/part2.txt" || { echo "FAIL: the host did not go on after the error" >&2; fail=1; }
exit $fail
