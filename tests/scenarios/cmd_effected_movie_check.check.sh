#!/usr/bin/env bash
# The refused run showed no box but its own; the last run made the movie of the four effected
# frames.
set -uo pipefail
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
movie=$APP/TOLVEXTemp/QUENBRIXEL_0_0000.mov
refused=$(sed -n '/^marker: two effected frames$/,/^marker: all effected$/p' "$OUTPUT")
[ "$(printf '%s\n' "$refused" | grep -c '^\[box\]')" -eq 1 ] || bad "the refused run showed other boxes: $refused"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$movie") ||
  bad "ffprobe cannot read the movie"
[ "$frames" = 4 ] || bad "the movie has \"$frames\" frames, expected 4"
exit $fail
