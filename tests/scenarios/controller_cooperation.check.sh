#!/usr/bin/env bash
# Effector and attribute popups with cooperating and non-cooperating plug-ins.
set -euo pipefail
fail=0
items() { # the items line following "control N "
  awk -v id="$1" '$1 == "control" && $2 == id { getline; getline; print; exit }' "$OUTPUT" | sed 's/^  items "//; s/"$//'
}
effectors=$(items 12)
attributes=$(items 1)
echo "effector popup: $effectors"
echo "attribute popup: $attributes"
has() { # list item
  printf '%s\n' "$1" | tr '|' '\n' | grep -cxF -- "$2" >/dev/null || { echo "FAIL: no item \"$2\" in \"$1\"" >&2; fail=1; }
}
has "$effectors" "Depth fog"
has "$effectors" "Glow"
has "$effectors" "Colour grade(no-support to TOLVEX)"
case "$effectors" in
  "none|Save each image(TOLVEX)|"*"|Sharpen (built-in)(no-support to TOLVEX)") ;;
  *) echo "FAIL: effector popup does not start with none, the own effector and end with Sharpen" >&2; fail=1 ;;
esac
[ "$(printf '%s\n' "$effectors" | tr '|' '\n' | wc -l)" -eq 6 ] || { echo "FAIL: effector popup items: $effectors" >&2; fail=1; }
[ "$attributes" = "Custum Attr|Tag" ] || { echo "FAIL: attribute popup \"$attributes\"" >&2; fail=1; }
grep -q '^rendering .* chain 10: 0x44000002 0x42000203 0x44000001 0' "$OUTPUT" ||
  { echo "FAIL: slot 3 not mirrored into the rendering options' chain" >&2; fail=1; }
grep -q '^\[dialog\] Select section number' "$OUTPUT" || { echo "FAIL: no section dialog" >&2; fail=1; }
awk '/^dialog 0x42000203:/ { getline; print; exit }' "$OUTPUT" | grep -c '^  0 .* 3$' >/dev/null ||
  { echo "FAIL: the section choice is not kept under 0x42000203" >&2; fail=1; }
exit $fail
