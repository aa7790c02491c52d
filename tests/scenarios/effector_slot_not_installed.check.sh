#!/usr/bin/env bash
# A second process without Colour grade's library and with slot 3 naming 0x12345 at position
# 5000; a third with the library back. Each renders the scene before "exe", so that the host's own
# chain runs before the marker and "exe" loads the kept frame into a window that has one.
set -uo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
chain_record() { # SCENE: the effector record's ten positions and ten ids
  python3 - "$1" <<'PY'
import struct, sys
line = [l for l in open(sys.argv[1]) if l.startswith('stream %d ' % 0x4200020b)][0]
data = bytes.fromhex(line.split()[2])
print(' '.join(str(v) for v in struct.unpack('<20i', data[4:84])))
PY
}
python3 - "$APP/slots.scene" <<'PY' || exit 1
import struct, sys
path = sys.argv[1]
lines = open(path).read().split('\n')
record = 'stream %d ' % 0x4200020b
for i, l in enumerate(lines):
    if l.startswith(record):
        data = bytearray(bytes.fromhex(l[len(record):]))
        struct.pack_into('<i', data, 4 + 4 * 2, 5000)
        struct.pack_into('<i', data, 44 + 4 * 2, 0x12345)
        lines[i] = record + data.hex()
open(path, 'w').write('\n'.join(lines))
PY
temp=$APP/TOLVEXTemp
mkdir -p "$APP/aside" && mv "$APP/plugins/ColourGrade.dll" "$APP/aside/" || exit 1
cat >"$APP/without.host" <<HOST
scene open \$APP/slots.scene
trace on
window open
echo "marker: slot 1"
show control 12
choose 11 2
echo "marker: slot 3"
show control 12
choose 12 "(not installed: 0x12345)"
choose 11 0
render
echo "marker: exe"
press 20
scene save \$APP/without.scene
HOST
run_host "$APP/without.host" "$APP/without.txt" || bad "the process without Colour grade ended with status $?"
[ "$(shown "$APP/without.txt" "slot 1" 12 label)" = "(not installed: 0x44000003)" ] ||
  bad "slot 1 without Colour grade shows \"$(shown "$APP/without.txt" "slot 1" 12 label)\""
[ "$(shown "$APP/without.txt" "slot 3" 12 label)" = "(not installed: 0x12345)" ] ||
  bad "slot 3 shows \"$(shown "$APP/without.txt" "slot 3" 12 label)\""
exe=$(sed -n '/^marker: exe$/,$p' "$APP/without.txt")
for slot in "1:0x44000003" "3:0x12345"; do
  [ "$(grep -cxF "[message] Effector slot ${slot%:*} is skipped: its plug-in ${slot#*:} is not installed" <<<"$exe")" -eq 1 ] ||
    bad "exe did not name skipped slot ${slot%:*} once"
done
applied=$(grep -o '^\[message\] [A-Za-z]*: effector_apply' <<<"$exe" | sort | uniq -c | tr -s ' ' | tr '\n' ';')
[ "$applied" = " 1 [message] Glow: effector_apply;" ] || bad "exe without Colour grade applied: $applied"
[ -f "$temp/QUENBRIXEL_Eff0_0000.i" ] || bad "exe kept no effected frame"
# The record keeps both ids; the slots without an installed plug-in have no position.
[ "$(chain_record "$APP/without.scene")" = "0 3 0 0 0 0 0 0 0 0 1140850691 1140850690 74565 0 0 0 0 0 0 0" ] ||
  bad "the record after the run without Colour grade: $(chain_record "$APP/without.scene")"

mv "$APP/aside/ColourGrade.dll" "$APP/plugins/" || exit 1
cat >"$APP/with.host" <<HOST
scene open \$APP/without.scene
trace on
window open
echo "marker: slot 1"
show control 12
render
echo "marker: exe"
press 20
HOST
run_host "$APP/with.host" "$APP/with.txt" || bad "the process with Colour grade again ended with status $?"
[ "$(shown "$APP/with.txt" "slot 1" 12 label)" = "Colour grade(no-support to TOLVEX)" ] ||
  bad "slot 1 with Colour grade again shows \"$(shown "$APP/with.txt" "slot 1" 12 label)\""
exe=$(sed -n '/^marker: exe$/,$p' "$APP/with.txt")
applied=$(grep -o '^\[message\] [A-Za-z]*: effector_apply' <<<"$exe" | tr '\n' ';')
[ "$applied" = "[message] ColourGrade: effector_apply;[message] Glow: effector_apply;" ] ||
  bad "exe with Colour grade again applied: $applied"
grep -q 'Effector slot 1 is skipped' <<<"$exe" && bad "slot 1 was skipped with its library installed"
exit $fail
