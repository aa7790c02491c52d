#!/usr/bin/env bash
# Runs over all frames that stop early leave section 0's movie byte for byte and untouched, and
# leave no other movie file beside it: an effector without settings (no frame effected), the reset
# button after frame 1, "Make effectored movie file" with effected frame 3 missing (refused before
# its movie is begun), and a movie
# file in a folder that does not exist (the box names the file, no frame effected). Then a run
# that completes replaces the movie.
set -uo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
dir=$APP/TOLVEXTemp
movie=$dir/QUENBRIXEL_0_0000.mov
old='2001-02-03 04:05:06'
touch -d "$old" "$dir"/*
old_time=$(date -d "$old" +%s)
movie_sum=$(sha256sum <"$movie")

# run NAME SCENE COMMAND...: a new host on SCENE runs the commands (one a line); its output is
# $APP/NAME.txt.
run() {
  local name=$1 scene=$2 script=$APP/$1.host; shift 2
  { echo "scene open $scene"; echo 'window open'; printf '%s\n' "$@"; echo 'echo "marker: end"'; } >"$script"
  run_host "$script" "$APP/$name.txt" || { echo "FAIL: the $name host ended with $?" >&2; fail=1; }
}
movie_kept() { # NAME: the movie is the first run's, and nothing else of a movie is in the folder
  [ "$(sha256sum <"$movie")" = "$movie_sum" ] && [ "$(stat -c %Y "$movie")" -eq "$old_time" ] ||
    { echo "FAIL: $1: the movie was replaced" >&2; fail=1; }
  others=$(ls "$dir" | grep -i 'mov' | grep -vx 'QUENBRIXEL_0_0000.mov')
  [ -z "$others" ] || { echo "FAIL: $1 left $others" >&2; fail=1; }
}
none_effected() { # NAME: no effected frame was written
  for k in 0 1 2 3 4; do
    [ "$(stat -c %Y "$dir/QUENBRIXEL_Eff0_000$k.i")" -eq "$old_time" ] || { echo "FAIL: $1 effected frame $k" >&2; fail=1; }
  done
}

# Slot 2 gets "Glow", for which no settings were ever made.
run settings '$APP/kept.scene' 'choose 11 1' 'choose 12 Glow' 'answer ok 0=1' 'press 20' \
  'expect box "[Glow] のエフェクタ設定が行われていません"'
movie_kept settings
none_effected settings

# The section's own movie file, in a folder that does not exist (the section record's movie_file
# and, its last byte, specify_movie_file).
missing=$(target_path "$APP/no-such-folder/section0.mov")
python3 - "$APP/kept.scene" "$APP/unwritable.scene" "$missing" <<'PY'
import sys
source, target, movie = sys.argv[1:4]
lines = []
for line in open(source, newline=''):
    if line.startswith('stream 1107296773 '):
        record = bytearray(bytes.fromhex(line.split()[2]))
        name = movie.encode() + b'\0'
        record[264:264 + len(name)] = name
        record[-1] = 1
        line = 'stream 1107296773 ' + record.hex() + line[len(line.rstrip('\r\n')):]
    lines.append(line)
open(target, 'w', newline='').write(''.join(lines))
PY
run unwritable '$APP/unwritable.scene' 'answer ok 0=1' 'press 20'
grep -qxF "[box] Cannot create movie file $missing" "$APP/unwritable.txt" || { echo "FAIL: no box naming $missing" >&2; fail=1; }
[ -e "$APP/no-such-folder" ] && { echo "FAIL: the missing folder was made" >&2; fail=1; }
movie_kept unwritable
none_effected unwritable

# Each frame updates the image window twice (loaded, then effected): reset while frame 1 is shown.
run reset '$APP/kept.scene' 'at-update 4 press 8' 'answer ok 0=1' 'press 20' \
  'expect file $APP/TOLVEXTemp/QUENBRIXEL_Eff0_0001.txt'
movie_kept reset

rm "$dir/QUENBRIXEL_Eff0_0003.txt"
run effected '$APP/kept.scene' 'answer ok 0=2' 'press 20' 'expect box "All frames are not rendered yet."'
movie_kept effected

run complete '$APP/kept.scene' 'answer ok 0=1' 'press 20'
[ "$(stat -c %Y "$movie")" -gt "$old_time" ] || { echo "FAIL: the completed run did not replace the movie" >&2; fail=1; }
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$movie")
[ "$frames" = 5 ] || { echo "FAIL: the new movie holds $frames frames" >&2; fail=1; }
[ -z "$(ls "$dir" | grep -i 'mov' | grep -vx 'QUENBRIXEL_0_0000.mov')" ] || { echo "FAIL: a movie file was left beside" >&2; fail=1; }

for name in settings unwritable reset effected complete; do
  grep -q '^marker: end' "$APP/$name.txt" || { echo "FAIL: the $name host did not reach the end" >&2; fail=1; }
  grep -q 'Aborted' "$APP/$name.txt" && { echo "FAIL: $name aborted" >&2; fail=1; }
done
exit $fail
