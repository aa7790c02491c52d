#!/usr/bin/env bash
# An effector run over all frames with a movie, whose write of effected frame 1 fails: the failure
# is reported, the movie is ended and, not complete, left out, command_running is clear (the second
# run is not refused as running), effected frame 0 and every kept frame stay as they were.
set -uo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
part2=$PWD/fault_effector_write.part2
cat >"$part2" <<'SCRIPT'
scene open $APP/anim.scene
window open
echo "marker: run"
answer ok 0=1
press 20
expect message "effectored result saving error = 40"
expect file $APP/TOLVEXTemp/QUENBRIXEL_Eff0_0000.i bytes=768
expect no-file $APP/TOLVEXTemp/QUENBRIXEL_Eff0_0001.txt
answer ok 0=1
press 20
expect not-message "Already execute at other scene."
echo "marker: end"
SCRIPT
kept_sums() { (cd "$APP/TOLVEXTemp" && sha256sum QUENBRIXEL_0_000[0-2].txt QUENBRIXEL_0_000[0-2].z QUENBRIXEL_0_000[0-2].i QUENBRIXEL_0_000[0-2].shdcmr); }
before=$(kept_sums)
run_host "$part2" "$PWD/part2.txt" TOLVEX_FAIL_WRITES=QUENBRIXEL_Eff0_0001
status=$?
[ $status -eq 0 ] || { echo "FAIL: the second host ended with status $status" >&2; fail=1; }
[ "$(grep -c '^\[message\] effectored result saving error = 40' "$PWD/part2.txt")" -eq 2 ] ||
  { echo "FAIL: both runs must report the failed frame" >&2; fail=1; }
[ "$(kept_sums)" = "$before" ] || { echo "FAIL: kept frames changed" >&2; fail=1; }
[ -z "$(ls "$APP/TOLVEXTemp" | grep -i mov)" ] ||
  { echo "FAIL: movie files $(ls "$APP/TOLVEXTemp" | grep -i mov | tr '\n' ' ')" >&2; fail=1; }
exit $fail
