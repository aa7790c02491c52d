#!/usr/bin/env bash
# The rendering size after each comparison, the frames each walked over, the two movies; then side
# by side as the first command of a new host process, whose image window holds no frame yet.
set -uo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
temp=$APP/TOLVEXTemp
lines() { printf '%s\n' "$1" | grep -o '^\[message\] frame [0-9]*:' | tr -dc '0-9\n' | tr '\n' ' '; }
sizes() { printf '%s\n' "$1" | grep '^rendering size ' | cut -d' ' -f3 | tr '\n' ' '; }

for run in "side by side:wipe:0 1 2 3 " "reset:missing:0 1 " "missing:end:0 1 "; do
  IFS=: read -r from to walked <<<"$run"
  text=$(between "$from" "$to")
  [ "$(lines "$text")" = "$walked" ] || bad "the $from run compared frames \"$(lines "$text")\", expected \"$walked\""
  [ "$(sizes "$text")" = "32x24 " ] || bad "after the $from run the rendering size is \"$(sizes "$text")\", not 32x24"
done
grep -qx '\[box\] 4 of 4 frames up to date' "$OUTPUT" || bad "\"Check kept frames\" after side by side: $(grep '^\[box\] .*up to date' "$OUTPUT")"
grep -q '^\[box\] The rendering of this scene is not done yet\.$' <<<"$(between missing end)" ||
  bad "the deleted frame was not reported"
for movie in QUENBRIXEL_Cmp0_1_SideBySide.mov:65x24x4 QUENBRIXEL_Cmp0_1_Wipe.mov:32x24x4; do
  got=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames \
    -of csv=s=x:p=0 "$temp/${movie%:*}") || bad "ffprobe cannot read ${movie%:*}"
  [ "$got" = "${movie#*:}" ] || bad "${movie%:*}: \"$got\", expected ${movie#*:} (width x height x frames)"
done

# A new process: its image window holds no frame when side by side is its first command.
cat >"$APP/first.host" <<HOST
scene open \$APP/cmp.scene
window open
at-update 1 snapshot image \$APP/first.png
answer ok 5=on 6=0 7=1
answer yes
menu 16 "Compare with section 1"
show rendering
HOST
run_host "$APP/first.host" "$APP/first.txt" || bad "the new process ended with status $?"
[ "$(lines "$(cat "$APP/first.txt")")" = "0 1 " ] || bad "the new process's side by side compared \"$(lines "$(cat "$APP/first.txt")")\""
grep -q '^\[box\] Side by side needs' "$APP/first.txt" && bad "the new process's side by side was refused"
[ "$(sizes "$(cat "$APP/first.txt")")" = "32x24 " ] || bad "the new process's rendering size afterwards: $(sizes "$(cat "$APP/first.txt")")"
# Its first picture: 65 x 24, the divider in column 32.
python3 - "$APP/first.png" <<'PY' || bad "the new process did not show frame 0 side by side"
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
width, height, depth, kind = struct.unpack('>IIBB', data[16:26])
if (width, height) != (65, 24): sys.exit("%d x %d" % (width, height))
raw, at = b'', 8
while at < len(data):
    size, tag = struct.unpack('>I4s', data[at:at + 8])
    if tag == b'IDAT': raw += data[at + 8:at + 8 + size]
    at += 12 + size
pixels = zlib.decompress(raw)
step = {2: 3, 6: 4}[kind]
row = 1 + width * step
for y in range(height):
    if pixels[y * row] != 0: sys.exit("filtered rows")
    if tuple(pixels[y * row + 1 + 32 * step:y * row + 1 + 32 * step + 3]) != (255, 255, 255): sys.exit("no divider in row %d" % y)
PY
exit $fail
