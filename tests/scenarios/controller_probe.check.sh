#!/usr/bin/env bash
set -euo pipefail
fail=0
items() { awk -v id="$1" '$1 == "control" && $2 == id { getline; getline; print; exit }' "$OUTPUT" | sed 's/^  items "//; s/"$//'; }
effectors=$(items 12)
attributes=$(items 1)
echo "effector popup: $effectors"
echo "attribute popup: $attributes"
has() { printf '%s\n' "$1" | tr '|' '\n' | grep -cxF -- "$2" >/dev/null || { echo "FAIL: no item \"$2\" in \"$1\"" >&2; fail=1; }; }
has "$effectors" "tp_good"
has "$effectors" "tp_create_throws(no-support to TOLVEX)"
has "$effectors" "tp_no_create(no-support to TOLVEX)"
has "$effectors" "Depth fog"
has "$effectors" "Colour grade(no-support to TOLVEX)"
case "$attributes" in
  "Custum Attr|tp_good attribute|"*) ;;
  *) echo "FAIL: the cooperating attribute is not listed first: $attributes" >&2; fail=1 ;;
esac
has "$attributes" "tp_create_throws attribute"
has "$attributes" "tp_no_create attribute"
has "$attributes" "Tag"
[ "$(printf '%s\n' "$attributes" | tr '|' '\n' | wc -l)" -eq 5 ] || { echo "FAIL: attribute items: $attributes" >&2; fail=1; }
exit $fail
