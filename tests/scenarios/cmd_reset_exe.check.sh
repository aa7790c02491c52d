#!/usr/bin/env bash
# The stopped run's movie holds the two frames done (the run after it made no movie).
set -uo pipefail
fail=0
stopped=$(sed -n '/^marker: exe/,/^marker: stopped/p' "$OUTPUT")
[ "$(printf '%s\n' "$stopped" | grep -c '^\[message\] Already execute at other scene\.$')" -eq 1 ] ||
  { echo "FAIL: the second command did not refuse exactly once" >&2; fail=1; }
printf '%s\n' "$stopped" | grep -c 'Aborted' >/dev/null && { echo "FAIL: the reset was reported as an abort" >&2; fail=1; }
sed -n '/^marker: stopped/,$p' "$OUTPUT" | grep -c 'Already execute' >/dev/null && { echo "FAIL: the lock stayed set" >&2; fail=1; }
grep -q '^marker: end' "$OUTPUT" || { echo "FAIL: the host did not reach the end" >&2; fail=1; }
movie=$APP/TOLVEXTemp/QUENBRIXEL_0_0000.mov
if [ ! -s "$movie" ]; then
  echo "FAIL: no movie $movie" >&2; fail=1
elif command -v ffprobe >/dev/null; then
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$movie")
  [ "$frames" = 2 ] || { echo "FAIL: the stopped run's movie holds $frames frames, not 2" >&2; fail=1; }
fi
exit $fail
