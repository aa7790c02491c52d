#!/usr/bin/env bash
# The Japanese lines and summaries, and the effected frames that the Japanese action made again.
set -uo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
want=$(cat <<'TEXT'
[message] フレーム 1 はレンダリングが必要です: 欠落
[message] フレーム 2 はレンダリングが必要です: 破損 (QUENBRIXEL_0_0002.i)
[message] フレーム 3 はレンダリングが必要です: サイズ違い (8 x 6、現在 16 x 12)
[box] 4 フレーム中 1 フレームが最新です。レンダリングが必要: 1 (欠落), 2 (破損), 3 (サイズ違い)
TEXT
)
[ "$(told_between check render)" = "$want" ] || bad "the check:"$'\n'"$(told_between check render)"
[ "$(told_between render effect)" = '[box] 4 フレーム中 4 フレームが最新です' ] || bad "the check after the render"
grep -q '^error: dialog' "$OUTPUT" && bad "the Japanese action is not in the list"
# Frames 1 to 3 were rendered again after their effected results: those are made again, frame 0's stays.
dir=$APP/TOLVEXTemp
for f in 1 2 3; do
  [ "$dir/QUENBRIXEL_Eff0_000$f.txt" -nt "$dir/QUENBRIXEL_0_000$f.txt" ] || bad "effected frame $f was not made again"
done
[ "$dir/QUENBRIXEL_Eff0_0000.txt" -nt "$dir/QUENBRIXEL_Eff0_0001.txt" ] && bad "effected frame 0 was made again"
grep -q '強制終了' "$OUTPUT" && bad "a command was aborted"
exit $fail
