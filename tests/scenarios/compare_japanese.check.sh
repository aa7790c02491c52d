#!/usr/bin/env bash
# Every comparison dialog has its Japanese title, and the refused ones wrote no difference line;
# the run answered no to the replace question showed both frames and named no movie.
set -uo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
[ "$(grep -cxF '[dialog] セクションを比較' "$OUTPUT")" -eq 5 ] || { echo "FAIL: the dialog title" >&2; fail=1; }
[ "$(sed -n '/^marker: sizes$/,$p' "$OUTPUT" | grep -c '^\[message\] フレーム')" -eq 0 ] ||
  { echo "FAIL: a difference line for sections of different sizes" >&2; fail=1; }
movie=$(target_path "$APP/TOLVEXTemp/QUENBRIXEL_Cmp0_1_SideBySide.mov")
grep -qxF "[message] 比較したフレーム: 2、0.0% のピクセルが異なります。最も多いのはフレーム 0 (0 ピクセル)、最大差 0。左: セクション 0 の退避結果、右: セクション 1 の退避結果。ムービー: $movie" "$OUTPUT" ||
  bad "no Japanese summary naming the movie"
grep -qxF "[ask] 比較ムービー $movie はすでにあります。置き換えますか？" "$OUTPUT" || bad "no Japanese replace question"
no=$(sed -n '/^marker: replace no$/,/^marker: sizes$/p' "$OUTPUT")
[ "$(printf '%s\n' "$no" | grep -c '^\[message\] フレーム [01]: ')" -eq 2 ] || bad "the run answered no did not show both frames"
[ "$(printf '%s\n' "$no" | grep -c '^\[message\] 比較したフレーム: 2、.*最大差 0。左: セクション 0 の退避結果、右: セクション 1 の退避結果$')" -eq 1 ] ||
  bad "the run answered no did not sum up without a movie"
refused=$(sed -n '/^marker: refused$/,$p' "$OUTPUT")
printf '%s\n' "$refused" | grep -q '^\[message\] \(フレーム\|比較した\)' && bad "the refused side by side wrote a line"
exit $fail
