#!/usr/bin/env bash
set -euo pipefail
fail=0
faulting=$(sed -n '/^marker: faulting exe/,/^marker: second exe/p' "$OUTPUT")
[ "$(printf '%s\n' "$faulting" | grep -c '^\[message\] Aborted(TOLVEX)$')" -eq 1 ] || { echo "FAIL: no single Aborted(TOLVEX)" >&2; fail=1; }
sed -n '/^marker: second exe/,$p' "$OUTPUT" | grep -c 'Aborted\|Already execute' >/dev/null && { echo "FAIL: the second exe failed" >&2; fail=1; }
# The movie of the second run: 5 frames at the effector record's rate 15.
info=$(ffprobe -v error -count_frames -select_streams v:0 \
  -show_entries stream=codec_name,nb_read_frames,r_frame_rate,width,height -of csv=p=0 "$APP/TOLVEXTemp/QUENBRIXEL_0_0000.mov") ||
  { echo "FAIL: ffprobe cannot read the movie" >&2; exit 1; }
case "$info" in *,80,60,15/1,5) ;; *) echo "FAIL: movie \"$info\"" >&2; fail=1 ;; esac
# The faulting run's movie was ended and removed: only the second run's movie is there.
[ "$(ls "$APP/TOLVEXTemp" | grep -i mov)" = QUENBRIXEL_0_0000.mov ] ||
  { echo "FAIL: movie files $(ls "$APP/TOLVEXTemp" | grep -i mov | tr '\n' ' ')" >&2; fail=1; }
exit $fail
