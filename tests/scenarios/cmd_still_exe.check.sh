#!/usr/bin/env bash
# The kept frame 0 is the plain rendering; the effected frame 0 is it fogged by its own Z values
# (density 0.2, fog colour 200 210 225): background pixels become the fog colour, near pixels
# change little.
set -euo pipefail
fail=0
dir=$APP/TOLVEXTemp
cmp -s "$dir/QUENBRIXEL_0_0000.i" "$dir/QUENBRIXEL_1_0000.i" ||
  { echo "FAIL: the render command did not keep the plain rendering (the effector touched it?)" >&2; fail=1; }
cmp -s "$dir/QUENBRIXEL_0_0000.z" "$dir/QUENBRIXEL_Eff0_0000.z" || { echo "FAIL: the effected Z values differ" >&2; fail=1; }
python3 - "$dir/QUENBRIXEL_0_0000.i" "$dir/QUENBRIXEL_0_0000.z" "$dir/QUENBRIXEL_Eff0_0000.i" <<'PY' || fail=1
import math, struct, sys
kept = open(sys.argv[1], 'rb').read()
z = struct.unpack('<%df' % (len(kept) // 4), open(sys.argv[2], 'rb').read())
eff = open(sys.argv[3], 'rb').read()
fog = (200, 210, 225)
bad = changed = background = 0
for i, d in enumerate(z):
    amount = 1.0 if not d < 1e9 else (0.0 if d <= 0 else 1.0 - math.exp(-0.2 * d))
    for c in range(3):
        k, e = kept[4 * i + c], eff[4 * i + c]
        want = min(255, max(0, int(k + (fog[c] - k) * amount + 0.5)))
        if abs(e - want) > 1: bad += 1
        if e != k: changed += 1
    if amount >= 1.0:
        background += 1
        if tuple(eff[4 * i:4 * i + 3]) != fog: bad += 1
if bad: print("FAIL: %d channels of the effected frame do not follow the fog of the kept frame's Z" % bad)
if not changed: print("FAIL: the effected frame equals the kept frame")
if not background or background == len(z): print("FAIL: the scene has no background or no shape (%d of %d)" % (background, len(z)))
sys.exit(1 if bad or not changed or not background or background == len(z) else 0)
PY
# The render command leaves the image alone; exe applies once, to frame 0.
render_part=$(sed -n '/^marker: render command/,/^marker: exe/p' "$OUTPUT")
exe_part=$(sed -n '/^marker: exe/,$p' "$OUTPUT")
printf '%s\n' "$render_part" | grep -c 'DepthFog: set_with_effector_TOLVEX 0' >/dev/null || { echo "FAIL: no hand-over before the render" >&2; fail=1; }
[ "$(printf '%s\n' "$exe_part" | grep -c 'DepthFog: effector_apply')" -eq 1 ] || { echo "FAIL: exe did not apply once" >&2; fail=1; }
printf '%s\n' "$exe_part" | grep -c 'DepthFog: with_effector false' >/dev/null && { echo "FAIL: exe ran with the hand-over" >&2; fail=1; }
printf '%s\n' "$exe_part" | grep -c 'DepthFog: set_current_frame_TOLVEX frame 0' >/dev/null || { echo "FAIL: frame 0 not handed over" >&2; fail=1; }
exit $fail
