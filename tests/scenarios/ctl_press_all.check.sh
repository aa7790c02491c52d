#!/usr/bin/env bash
set -euo pipefail
fail=0
want() { grep -qxF -- "$1" "$OUTPUT" || { echo "FAIL: no line: $1" >&2; fail=1; }; }
# 7: mode 1 (wide, short) at once in the window and in the preference dialog.
grep -q '^window .* (422 x 111)' "$OUTPUT" || { echo "FAIL: layout button" >&2; fail=1; }
awk '/^dialog 0x42000200:/ { getline; getline; print; exit }' "$OUTPUT" | grep -cx '  1 integer 1' >/dev/null || { echo "FAIL: stored mode" >&2; fail=1; }
# 9: the defaults dialog stored animation and frame rate 25 under 0x4200020c.
want '  1 choice 1'
want '  13 integer 25'
# 12: slot 3 mirrored into the rendering options.
grep -q '^rendering .* chain 10: 0 0 0x44000002 0 ' "$OUTPUT" || { echo "FAIL: chain" >&2; fail=1; }
# Camera restore: every section's restore put the camera back from 9 9 9.
grep '^scene "presses"' "$OUTPUT" | grep -c 'position 9 9 9' >/dev/null && { echo "FAIL: camera not restored" >&2; fail=1; }
[ "$(grep -c '^scene "presses"' "$OUTPUT")" -eq 6 ] || { echo "FAIL: restores" >&2; fail=1; }
# load shows the kept frame (the rendering), disp the effected one (Glow changed it).
for s in 0 1 2 3 4 5; do
  cmp -s "$APP/render$s.png" "$APP/load$s.png" || { echo "FAIL: load of section $s does not show the kept frame" >&2; fail=1; }
  cmp -s "$APP/load$s.png" "$APP/disp$s.png" && { echo "FAIL: disp of section $s shows the kept frame" >&2; fail=1; }
done
# Records in the saved scene: the effector chain and each section's settings.
for id in 1107296773 1107296774 1107296775 1107296776 1107296777 1107296778 1107296779; do
  grep -q "^stream $id " "$APP/presses.scene" || { echo "FAIL: no record $id in the scene" >&2; fail=1; }
done
grep -q 'Differ now camera' "$OUTPUT" && { echo "FAIL: warning asked while switched off" >&2; fail=1; }
exit $fail
