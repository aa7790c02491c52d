#!/usr/bin/env bash
set -euo pipefail
fail=0
label() { grep "^control $1 button label" "$OUTPUT" | tail -n 1 | sed 's/^control [0-9]* button label "\([^"]*\)".*/\1/'; }
popup=$(awk '$1 == "control" && $2 == 1 { getline; getline; print; exit }' "$OUTPUT" | sed 's/^  items "//; s/"$//')
echo "attribute popup: $popup"
[ "$(printf '%s\n' "$popup" | tr '|' '\n' | wc -l)" -eq 8 ] || { echo "FAIL: popup items: $popup" >&2; fail=1; }
[ "$(printf '%s\n' "$popup" | cut -d'|' -f1)" = "Custum Attr" ] || { echo "FAIL: heading" >&2; fail=1; }
# The ball carries all seven: the buttons show items 1 to 5 of the popup.
for b in 2 3 4 5 6; do
  want=$(printf '%s\n' "$popup" | cut -d'|' -f"$b")
  got=$(label "$b")
  [ "$got" = "$want" ] || { echo "FAIL: button $b shows \"$got\", popup item $((b - 1)) is \"$want\"" >&2; fail=1; }
done
exit $fail
