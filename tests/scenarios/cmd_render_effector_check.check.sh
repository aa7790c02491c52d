#!/usr/bin/env bash
# Each case asks exactly where the chain and the slots disagree, and what the render command keeps
# after the controller's slots were written into the chain is the plain rendering.
set -euo pipefail
fail=0
dir=$APP/TOLVEXTemp
question='^\[dialog\] Not consistent with entried effectors of rendering option'
part() { sed -n "/^marker: case $1\$/,/^marker: /p" "$OUTPUT"; }
while read -r name asks; do
  n=$(part "$name" | grep -c "$question" || true)
  [ "$n" -eq "$asks" ] || { echo "FAIL: case $name: $n effector questions, expected $asks" >&2; fail=1; }
done <<'CASES'
chain-only 1
later-slot 1
agreeing 0
first-slot 1
tenth 1
CASES
grep -q '^rendering .* chain [0-9]*: 0x44000001 0x44000002' "$OUTPUT" ||
  { echo "FAIL: the slots were not written into the rendering options' chain" >&2; fail=1; }
cmp -s "$dir/QUENBRIXEL_1_0000.i" "$dir/QUENBRIXEL_0_0000.i" ||
  { echo "FAIL: the kept frame is not the plain rendering" >&2; fail=1; }
exit $fail
