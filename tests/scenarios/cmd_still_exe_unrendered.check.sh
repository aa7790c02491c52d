#!/usr/bin/env bash
# Each run names the full path of frame 0's header once in the message output and once in a box.
set -uo pipefail
. "$(dirname "$SCENARIO")/check-lib.sh"
fail=0
header=$(target_path "$APP/TOLVEXTemp/QUENBRIXEL_0_0000.txt")
for kind in message box; do
  line="[$kind] The rendering of this scene is not done yet: $header cannot be read."
  [ "$(grep -cxF "$line" "$OUTPUT")" -eq 1 ] || { echo "FAIL: no $kind \"$line\"" >&2; fail=1; }
done
exit $fail
