#!/usr/bin/env bash
set -euo pipefail
fail=0
f() { printf '%s/TOLVEXTemp/QUENBRIXEL_%s_%04d%s\n' "$APP" "$1" "$2" "$3"; }
same() { cmp -s "$1" "$2" || { echo "FAIL: $(basename "$1") differs from $(basename "$2")" >&2; fail=1; }; }
differ() { cmp -s "$1" "$2" && { echo "FAIL: $(basename "$1") equals $(basename "$2")" >&2; fail=1; }; return 0; }
# All frames of section 1 hold the frame-2 picture, but frame 3 the frame-3 picture.
for k in 1 2 4; do same "$(f 1 0 .i)" "$(f 1 $k .i)"; same "$(f 1 0 .z)" "$(f 1 $k .z)"; done
differ "$(f 1 0 .i)" "$(f 1 3 .i)"
# Section 2's frame 0 is section 1's frame 3: header line for line, Z and image.
for ext in .txt .z .i; do same "$(f 1 3 $ext)" "$(f 2 0 $ext)"; done
# Section 4 is section 1: every kept file of every frame, and frame 0's camera record.
for k in 0 1 2 3 4; do for ext in .txt .z .i; do same "$(f 1 $k $ext)" "$(f 4 $k $ext)"; done; done
same "$(f 1 0 .shdcmr)" "$(f 4 0 .shdcmr)"
grep -q '^\[dialog\] Input Frame number for rendering' "$OUTPUT" || { echo "FAIL: section 4 is not in animation mode" >&2; fail=1; }
[ "$(grep -c '^\[message\] copy_setting_and_files' "$OUTPUT")" -eq 1 ] || { echo "FAIL: copies made" >&2; fail=1; }
exit $fail
