#!/usr/bin/env bash
# Kept frames 0 to 3 of section 3 are the plain renderings, the effected ones the same frames
# after Depth fog (density 0.08, 3% more per frame, fog colour 200 210 225).
set -euo pipefail
fail=0
dir=$APP/TOLVEXTemp
python3 - "$dir" <<'PY' || fail=1
import math, struct, sys
d = sys.argv[1]
bad = 0
for k in (0, 1, 2, 3):
    kept = open('%s/QUENBRIXEL_3_%04d.i' % (d, k), 'rb').read()
    z = struct.unpack('<%df' % (len(kept) // 4), open('%s/QUENBRIXEL_3_%04d.z' % (d, k), 'rb').read())
    eff = open('%s/QUENBRIXEL_Eff3_%04d.i' % (d, k), 'rb').read()
    density = 0.08 * (1 + 0.03 * k)
    wrong = changed = 0
    for i, v in enumerate(z):
        amount = 1.0 if not v < 1e9 else (0.0 if v <= 0 else 1.0 - math.exp(-density * v))
        for c, fog in enumerate((200, 210, 225)):
            want = min(255, max(0, int(kept[4 * i + c] + (fog - kept[4 * i + c]) * amount + 0.5)))
            if abs(eff[4 * i + c] - want) > 1: wrong += 1
            if eff[4 * i + c] != kept[4 * i + c]: changed += 1
    if wrong or not changed:
        print("FAIL: effected frame %d is not kept frame %d after Depth fog (%d channels off)" % (k, k, wrong)); bad = 1
sys.exit(bad)
PY
# The kept frames are renderings of their own frames.
for k in 0 1 2 3; do
  for m in 0 1 2 3; do
    [ $k -lt $m ] || continue
    cmp -s "$dir/QUENBRIXEL_3_000$k.i" "$dir/QUENBRIXEL_3_000$m.i" && { echo "FAIL: kept frames $k and $m are equal" >&2; fail=1; }
  done
done
part=$(sed -n '/^marker: render command/,/^marker: host rendering again/p' "$OUTPUT")
printf '%s\n' "$part" | grep -c 'DepthFog: with_effector false, the image is left alone' >/dev/null || { echo "FAIL: no hand-over" >&2; fail=1; }
exit $fail
