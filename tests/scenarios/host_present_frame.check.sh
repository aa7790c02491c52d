#!/usr/bin/env bash
# The questions come in frame order, one a frame, and none with "Slide Preview".
set -uo pipefail
found=$(grep -E '^\[ask\] present frame |^marker: ' "$OUTPUT")
expected="[ask] present frame 0
[ask] present frame 1
[ask] present frame 2
marker: slide"
[ "$found" = "$expected" ] || { echo "FAIL: the questions differ:"; diff <(echo "$expected") <(echo "$found"); exit 1; }
# The docs' example is the script's first "load".
docs=$(dirname "$0")/../../docs/host-scripts.md
example=$(sed -n '/^answer ok 0=off 1=0 2=2 /,/^press 19$/p' "$docs")
script=$(sed -n '/^answer ok 0=off 1=0 2=2 /,/^press 19$/p' "$SCENARIO")
[ -n "$example" ] && [ "$example" = "$script" ] ||
  { echo "FAIL: the example of docs/host-scripts.md differs:"; diff <(echo "$example") <(echo "$script"); exit 1; }
