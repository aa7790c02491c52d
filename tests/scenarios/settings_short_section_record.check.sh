#!/usr/bin/env bash
# Section 0's record keeps its version, both texts and its mode; every command of the section
# then works with the initial values for the rest: the render dialog offers the scene's 6 frames,
# not the record's 4, frame 0 is kept and shown again.
set -uo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
python3 - "$APP/short.scene" <<'PY' || exit 1
import sys
path = sys.argv[1]
lines = open(path).read().split('\n')
record = 'stream %d ' % 0x42000205
cut = [l for l in lines if l.startswith(record)]
if len(cut) != 1: sys.exit('FAIL: the scene holds no record of section 0')
kept = 4 + 260 + 260 + 4  # version, work folder, movie file, mode
lines = [record + l[len(record):][:2 * kept] if l.startswith(record) else l for l in lines]
lines = ['frames 6' if l.startswith('frames ') else l for l in lines]
open(path, 'w').write('\n'.join(lines))
PY
cat >"$APP/second.host" <<HOST
scene open \$APP/short.scene
window open
answer ok 0=0
press 17
answer ok 1=0
press 19
menu 16 "Check kept frames"
HOST
run_host "$APP/second.host" "$APP/second.txt" || bad "the new process ended with status $?"
grep -q 'Aborted(TOLVEX)' "$APP/second.txt" && bad "a command of the section was aborted"
grep -qxF '  item 0 integer "Start Frame number(0-5)" 0' "$APP/second.txt" ||
  bad "the render dialog does not offer the initial 6 frames: $(grep 'Start Frame number' "$APP/second.txt" | head -1)"
[ -f "$APP/TOLVEXTemp/QUENBRIXEL_0_0000.txt" ] || bad "frame 0 was not kept"
grep -qx '\[box\] 1 of 6 frames up to date; need rendering: 1-5 (missing)' "$APP/second.txt" ||
  bad "\"Check kept frames\": $(grep '^\[box\]' "$APP/second.txt")"
exit $fail
