#!/usr/bin/env bash
# The damaged frame is reported once by the preview and once by the effector run, and the movie
# is still the earlier one of all four frames.
set -uo pipefail
fail=0
[ "$(grep -c '^\[box\] Frame 0002 is damaged: .*QUENBRIXEL_0_0002\.i does not have' "$OUTPUT")" -eq 2 ] ||
  { echo "FAIL: the damaged frame was not reported twice" >&2; fail=1; }
movie=$APP/TOLVEXTemp/QUENBRIXEL_0_0000.mov
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$movie") ||
  { echo "FAIL: ffprobe cannot read the movie" >&2; fail=1; }
[ "$frames" = 4 ] || { echo "FAIL: the movie has \"$frames\" frames, expected 4" >&2; fail=1; }
exit $fail
