#!/usr/bin/env bash
set -euo pipefail
fail=0
faulting=$(sed -n '/^marker: faulting exe/,/^marker: second exe/p' "$OUTPUT")
[ "$(printf '%s\n' "$faulting" | grep -c '^\[message\] Aborted(TOLVEX)$')" -eq 1 ] || { echo "FAIL: no single Aborted(TOLVEX)" >&2; fail=1; }
sed -n '/^marker: second exe/,$p' "$OUTPUT" | grep -c 'Aborted\|Already execute' >/dev/null && { echo "FAIL: the second exe failed" >&2; fail=1; }
# The movie of the second run replaced the ended one: 5 frames at the effector record's rate 15.
info=$(ffprobe -v error -count_frames -select_streams v:0 \
  -show_entries stream=codec_name,nb_read_frames,r_frame_rate,width,height -of csv=p=0 "$APP/TOLVEXTemp/QUENBRIXEL_0_0000.mov") ||
  { echo "FAIL: ffprobe cannot read the movie" >&2; exit 1; }
case "$info" in *,80,60,15/1,5) ;; *) echo "FAIL: movie \"$info\"" >&2; fail=1 ;; esac
# The faulting run's movie was ended: a readable QuickTime file without any frame (the effector
# faults on frame 0, before the frame is added).
movie=$APP/TOLVEXTemp/QUENBRIXEL_1_0000.mov
format=$(ffprobe -v error -show_entries format=format_name -of default=nw=1:nk=1 "$movie") ||
  { echo "FAIL: ffprobe cannot read the faulting run's movie" >&2; fail=1; }
case "$format" in mov,*) ;; *) echo "FAIL: faulting run's movie is \"$format\"" >&2; fail=1 ;; esac
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$movie")
case "$frames" in "" | 0 | N/A) ;; *) false ;; esac || { echo "FAIL: faulting run's movie holds $frames frames" >&2; fail=1; }
exit $fail
