#!/usr/bin/env bash
# Section 1's frames are whole and load as before; nothing was written anywhere else.
set -uo pipefail
fail=0
for f in 0 1 2; do
  n=$(printf %04d $f)
  for ext in z i; do
    [ "$(stat -c %s "$APP/QUENBRIXEL_1_$n.$ext" 2>/dev/null)" = 768 ] || { echo "FAIL: section 1 frame $f .$ext" >&2; fail=1; }
  done
  [ "$(tr -d '\r' <"$APP/QUENBRIXEL_1_$n.txt" | wc -l)" -eq 10 ] || { echo "FAIL: section 1 header $f" >&2; fail=1; }
done
cmp -s "$APP/section1_before.png" "$APP/section1_after.png" || { echo "FAIL: section 1 changed" >&2; fail=1; }
[ "$(grep -c '^\[message\] rendering result saving error = 40$' "$OUTPUT")" -eq 1 ] ||
  { echo "FAIL: the failed frame was not reported once" >&2; fail=1; }
# The application folder holds the host, plugins/, the scan's two files, section 1's results, the
# pictures of this test and what the test made of TOLVEXTemp: nothing else.
unexpected=$(cd "$APP" && ls -A | grep -Ev '^(tolvex-host(\.exe)?|tolvex-host\.settings|plugins|TOLVEXTemp|PlugInIDFileName\.txt|OrlanPlugin_unload_list\.txt|QUENBRIXEL_1_000[0-2](\.txt|\.z|\.i|\.shdcmr|_c\.bmp)|QUENBRIXEL_TOLVEX\.lock|section1_(before|after)\.png)$')
[ -z "$unexpected" ] || { echo "FAIL: unexpected files: $unexpected" >&2; fail=1; }
grep -q '^marker: end' "$OUTPUT" || { echo "FAIL: the host did not reach the end" >&2; fail=1; }
exit $fail
