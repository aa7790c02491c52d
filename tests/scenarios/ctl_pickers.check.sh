#!/usr/bin/env bash
# The pickers' choices are stored: the defaults dialog's work folder, and each section's movie
# file and folder in its record in the saved scene.
set -euo pipefail
fail=0
grep -qF "  24 text \"$APP/defaults/\"" "$OUTPUT" || { echo "FAIL: default folder not stored" >&2; fail=1; }
scene=$APP/pickers.scene
for s in 0 1 2 3 4 5; do
  id=$((0x42000205 + s))
  record=$(grep "^stream $id " "$scene" | awk '{ print $3 }' | xxd -r -p | tr '\0' '\n')
  printf '%s\n' "$record" | grep -cxF "$APP/movies/clip$s.mov" >/dev/null || { echo "FAIL: section $s movie file not in its record" >&2; fail=1; }
  folder=$APP/work$s/; [ $s -eq 2 ] && folder=$APP/
  printf '%s\n' "$record" | grep -cxF "$folder" >/dev/null || { echo "FAIL: section $s folder not in its record" >&2; fail=1; }
done
exit $fail
