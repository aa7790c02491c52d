#!/usr/bin/env bash
set -euo pipefail
fail=0
movie=$APP/TOLVEXTemp/QUENBRIXEL_0_0000.mov
info=$(ffprobe -v error -count_frames -select_streams v:0 \
  -show_entries stream=nb_read_frames,r_frame_rate,width,height -of csv=p=0 "$movie") ||
  { echo "FAIL: ffprobe cannot read the movie" >&2; exit 1; }
[ "$info" = "80,60,10/1,5" ] || { echo "FAIL: movie \"$info\", expected 80,60,10/1,5" >&2; fail=1; }
[ "$(ls "$APP/TOLVEXTemp" | grep -ic mov)" -eq 1 ] || { echo "FAIL: more than the movie" >&2; fail=1; }
grep -q 'Aborted\|強制終了' "$OUTPUT" && { echo "FAIL: aborted" >&2; fail=1; }
[ "$(grep -c '^\[box\] 0003 フレーム目' "$OUTPUT")" -eq 1 ] || { echo "FAIL: frame box not once" >&2; fail=1; }
# Each refused run shows the box of frames not all there, and nothing else.
all_frames='[box] 全てのフレームのレンダリング結果が存在しません。レンダリングされていないようです。'
[ "$(sed -n '/^marker: effected movie$/,/^marker: kept frame missing$/p' "$OUTPUT" | grep '^\[box\]')" = "$all_frames" ] ||
  { echo "FAIL: the effected movie was not refused alone" >&2; fail=1; }
[ "$(sed -n '/^marker: kept frame missing$/,$p' "$OUTPUT" | grep '^\[box\]')" = "$all_frames" ] ||
  { echo "FAIL: the run with a kept frame missing was not refused alone" >&2; fail=1; }
exit $fail
