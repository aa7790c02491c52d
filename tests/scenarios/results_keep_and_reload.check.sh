#!/usr/bin/env bash
# The kept header's lines and the reloaded image.
set -euo pipefail
fail=0
header="$APP/TOLVEXTemp/QUENBRIXEL_0_0000.txt"
# The nine lines as earlier versions read them, then the frame's identity.
lines=$(tr -d '\r' < "$header" | wc -l)
[ "$lines" -eq 10 ] || { echo "FAIL: header has $lines lines" >&2; fail=1; }
tr -d '\r' < "$header" | sed -n 10p | grep -Eqx 'TOLVEX identity [0-9a-f]{16}' || { echo "FAIL: identity line" >&2; fail=1; }
[ "$(tr -d '\r' < "$header" | sed -n 1,3p | tr '\n' ' ')" = "64 48 0 " ] ||
  { echo "FAIL: header sizes: $(sed -n 1,3p "$header" | tr '\n' ' ')" >&2; fail=1; }
tr -d '\r' < "$header" | sed -n 4p | grep -Eqx '[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}' ||
  { echo "FAIL: time stamp line" >&2; fail=1; }
[ "$(tr -d '\r' < "$header" | sed -n 5p)" = castle ] || { echo "FAIL: scene name line" >&2; fail=1; }
tr -d '\r' < "$header" | sed -n 6,9p | grep -Evq '^-?[0-9]+\.[0-9]{6}	-?[0-9]+\.[0-9]{6}	-?[0-9]+\.[0-9]{6}	-?[0-9]+\.[0-9]{6}$' &&
  { echo "FAIL: camera lines" >&2; fail=1; }
if [ "$TARGET" = win32 ]; then
  grep -q $'\r$' "$header" || { echo "FAIL: win32 header without CR LF" >&2; fail=1; }
else
  grep -q $'\r' "$header" && { echo "FAIL: native header with CR" >&2; fail=1; }
fi
cmp -s "$APP/kept.png" "$APP/reloaded.png" || { echo "FAIL: the reloaded image differs from the kept one" >&2; fail=1; }
cmp -s "$APP/TOLVEXTemp/QUENBRIXEL_0_0000.txt" "$APP/TOLVEXTemp/QUENBRIXEL_2_0000.txt" ||
  { echo "FAIL: copied header differs" >&2; fail=1; }
# After yes the rendering options hold the stored size again.
grep -q '^rendering size 64x48 ' "$OUTPUT" || { echo "FAIL: rendering size not taken back" >&2; fail=1; }
# The restored camera is the one at rendering, not the one moved away.
grep '^scene "castle"' "$OUTPUT" | tail -1 | grep -c 'position 10 20 30' >/dev/null &&
  { echo "FAIL: camera not restored" >&2; fail=1; }
exit $fail
