#!/usr/bin/env bash
# One box and one message-output line for the 300 frames, none once the window holds a rendering.
set -uo pipefail
fail=0
empty=$(sed -n '1,/^marker: rendered$/p' "$OUTPUT")
[ "$(printf '%s\n' "$empty" | grep -c '^\[box\] The rendering of this scene is not done yet\.$')" -eq 1 ] ||
  { echo "FAIL: not one box: $(printf '%s\n' "$empty" | grep -c '^\[box\]')" >&2; fail=1; }
[ "$(printf '%s\n' "$empty" | grep -c '^\[message\] error no image')" -eq 1 ] ||
  { echo "FAIL: not one message line" >&2; fail=1; }
sed -n '/^marker: rendered$/,$p' "$OUTPUT" | grep -q '^\[box\]' && { echo "FAIL: a box after the rendering" >&2; fail=1; }
exit $fail
