#!/usr/bin/env bash
# Every comparison dialog has its Japanese title, and the refused ones wrote no difference line.
set -uo pipefail
fail=0
[ "$(grep -cxF '[dialog] セクションを比較' "$OUTPUT")" -eq 3 ] || { echo "FAIL: the dialog title" >&2; fail=1; }
[ "$(sed -n '/^marker: sizes$/,$p' "$OUTPUT" | grep -c '^\[message\] フレーム')" -eq 0 ] ||
  { echo "FAIL: a difference line for sections of different sizes" >&2; fail=1; }
exit $fail
