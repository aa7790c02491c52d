#!/usr/bin/env bash
set -euo pipefail
fail=0
popup=$(awk '$1 == "control" && $2 == 1 { getline; getline; print; exit }' "$OUTPUT" | sed 's/^  items "//; s/"$//')
item() { printf '%s\n' "$popup" | tr '|' '\n' | sed -n "$(($1 + 1))p"; }
labels() { grep "^control $1 button label" "$OUTPUT" | sed 's/^control [0-9]* button label "\([^"]*\)".*/\1/'; }
[ "$(printf '%s\n' "$popup" | tr '|' '\n' | wc -l)" -eq 8 ] || { echo "FAIL: popup \"$popup\"" >&2; fail=1; }
# All seven: buttons 2 to 6 show popup items 1 to 5, also in the picture.
for b in 2 3 4 5 6; do
  got=$(labels $b | sed -n 1p)
  [ "$got" = "$(item $((b - 1)))" ] || { echo "FAIL: button $b shows \"$got\", not \"$(item $((b - 1)))\"" >&2; fail=1; }
  grep -q "data-id=\"$b\"[^>]*>.*>$(item $((b - 1)))</text>" "$APP/seven.svg" || { echo "FAIL: picture of button $b" >&2; fail=1; }
done
# After button 6 took its attribute off, item 6 moved up onto it.
[ "$(labels 6 | sed -n 2p)" = "$(item 6)" ] || { echo "FAIL: button 6 after the press: \"$(labels 6 | sed -n 2p)\"" >&2; fail=1; }
# The pair: the two in popup order on buttons 2 and 3.
p2=$(labels 2 | tail -1) p3=$(labels 3 | tail -1)
want=$(for i in 1 2 3 4 5 6 7; do item $i; done | grep -xF -e "$p2" -e "$p3" | tr '\n' '|')
[ "$want" = "$p2|$p3|" ] || { echo "FAIL: the pair shows \"$p2\" and \"$p3\" not in popup order" >&2; fail=1; }
[ "$p2" != "--------" ] && [ "$p3" != "--------" ] && [ "$p2" != "$p3" ] || { echo "FAIL: the pair's buttons" >&2; fail=1; }
exit $fail
