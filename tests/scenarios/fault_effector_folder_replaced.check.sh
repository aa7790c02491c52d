#!/usr/bin/env bash
# The movie holds the two frames shown before the failed write; section 1's frames are whole.
set -uo pipefail
fail=0
for f in 0 1 2; do
  n=$(printf %04d $f)
  for ext in z i; do
    [ "$(stat -c %s "$APP/QUENBRIXEL_1_$n.$ext" 2>/dev/null)" = 768 ] || { echo "FAIL: section 1 frame $f .$ext" >&2; fail=1; }
  done
done
cmp -s "$APP/section1_before.png" "$APP/section1_after.png" || { echo "FAIL: section 1 changed" >&2; fail=1; }
[ "$(grep -c '^\[message\] effectored result saving error = 40$' "$OUTPUT")" -eq 1 ] ||
  { echo "FAIL: the failed frame was not reported once" >&2; fail=1; }
grep -q 'Aborted' "$OUTPUT" && { echo "FAIL: the failed write was reported as an abort" >&2; fail=1; }
grep -q '^marker: end' "$OUTPUT" || { echo "FAIL: the host did not reach the end" >&2; fail=1; }
movie=$APP/section0.mov
if [ ! -s "$movie" ]; then
  echo "FAIL: no movie $movie" >&2; fail=1
elif command -v ffprobe >/dev/null; then
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$movie")
  [ "$frames" = 2 ] || { echo "FAIL: the movie holds $frames frames, not the 2 shown" >&2; fail=1; }
fi
exit $fail
