#!/usr/bin/env bash
# Each run changes the files of exactly the frames that need it; every other file of the work
# folder keeps its bytes and its time.
set -uo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
dir=$APP/TOLVEXTemp
movie=$dir/QUENBRIXEL_0_0000.mov
W=24 H=18

# run NAME [VAR=VALUE ...] -- COMMAND...: a new host on the saved scene runs the commands; its
# output is $APP/NAME.txt.
run() {
  local name=$1 script=$APP/$1.host env=()
  shift
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  { echo 'scene open $APP/anim.scene'; echo 'window open'; printf '%s\n' "$@"; echo 'echo "marker: end"'; } >"$script"
  run_host "$script" "$APP/$name.txt" "${env[@]}" || bad "the $name host ended with $?"
  grep -q '^marker: end' "$APP/$name.txt" || bad "the $name host did not reach the end"
  grep -q 'Aborted' "$APP/$name.txt" && bad "$name aborted"
}
# The files of the folder with their bytes and times (lock files left out).
snapshot() { (cd "$dir" && for f in *; do case $f in *.lock | QUENBRIXEL_TOLVEX.host) ;; *) echo "$f $(sha256sum <"$f" | cut -c1-16) $(stat -c %y "$f")" ;; esac; done); }
# changed NAME KIND FRAMES...: the files of KIND (0 kept, Eff0 effected) changed exactly for these
# frames since the snapshot in $APP/before.txt, each now whole; nothing else changed but the movie.
changed() {
  local name=$1 kind=$2 f ext
  shift 2
  snapshot >"$APP/after.txt"
  local want=" $* " differing
  differing=$(diff <(grep -v '\.mov ' "$APP/before.txt") <(grep -v '\.mov ' "$APP/after.txt") | grep '^>' |
    sed -E 's/^> QUENBRIXEL_([A-Za-z0-9]+)_0*([0-9]+)[._].*/\1 \2/' | sort -u | tr '\n' ';')
  local expected=""
  for f in "$@"; do expected="$expected$kind $f;"; done
  expected=$(printf '%s' "$expected" | tr ';' '\n' | sort -u | tr '\n' ';')
  [ "$differing" = "$expected" ] || bad "$name changed the frames \"$differing\", expected \"$expected\""
  # A removed file shows as a line only in the first snapshot.
  [ -z "$(diff <(grep -v '\.mov ' "$APP/before.txt" | cut -d' ' -f1) <(grep -v '\.mov ' "$APP/after.txt" | cut -d' ' -f1) | grep '^<')" ] ||
    bad "$name removed files"
  for f in "$@"; do
    for ext in .z .i; do
      [ "$(stat -c %s "$(printf '%s/QUENBRIXEL_%s_%04d%s' "$dir" "$kind" "$f" "$ext")")" = $((W * H * 4)) ] ||
        bad "$name: frame $f of $kind is not whole ($ext)"
    done
  done
}
movie_frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }

old='2001-02-03 04:05:06'
touch -d "$old" "$dir"/*
snapshot >"$APP/before.txt"

# The check lists the three frames; rendering those that need it renders exactly them.
run render -- 'menu 16 "Check kept frames"' 'answer ok 3=on' 'press 17' 'menu 16 "Check kept frames"'
grep -qxF '[box] 3 of 6 frames up to date; need rendering: 1-2 (missing), 4 (damaged)' "$APP/render.txt" ||
  bad "the check before the render"
grep -qxF '[box] 6 of 6 frames up to date' "$APP/render.txt" || bad "the check after the render"
grep -q '^\[ask\]' "$APP/render.txt" && bad "the render asked a question"
changed render 0 1 2 4

# Effected frame 5 missing, frame 0 damaged, frames 1, 2 and 4 older than their kept frames.
rm "$dir/QUENBRIXEL_Eff0_0005.txt"
: >"$dir/QUENBRIXEL_Eff0_0000.i"
snapshot >"$APP/before.txt"
run effect -- 'answer ok 0="Effectoring frames that need it"' 'press 20'
changed effect Eff0 0 1 2 4 5
grep -q '^error: dialog' "$APP/effect.txt" && bad "the action is not in the list"
[ "$(stat -c %Y "$movie")" -gt "$(date -d "$old" +%s)" ] || bad "the movie was not made again"
[ "$(movie_frames "$movie")" = 6 ] || bad "the movie does not hold the six frames"

# Nothing needs it: no frame is touched, the movie is made again of all six.
touch -d "$old" "$movie"
snapshot >"$APP/before.txt"
run again -- 'answer ok 0=4' 'press 20' 'answer ok 3=on' 'press 17'
changed again 0
grep -qxF '[box] 6 of 6 frames up to date' "$APP/again.txt" || bad "rendering nothing did not say all frames are up to date"
[ "$(stat -c %Y "$movie")" -gt "$(date -d "$old" +%s)" ] && [ "$(movie_frames "$movie")" = 6 ] ||
  bad "the movie of all six frames was not made again"

# A reset while frame 1 renders ends the render after it; a writer failure on frame 3 ends it
# there, reported as in any render: the frames after it stay as they were.
rm "$dir/QUENBRIXEL_0_0001.txt" "$dir/QUENBRIXEL_0_0003.txt" "$dir/QUENBRIXEL_0_0005.txt"
snapshot >"$APP/before.txt"
run reset -- 'at-frame 1 press 8' 'answer ok 3=on' 'press 17'
changed reset 0 1
snapshot >"$APP/before.txt"
run failure TOLVEX_FAIL_WRITES=QUENBRIXEL_0_0003.z -- 'answer ok 3=on' 'press 17' 'menu 16 "Check kept frames"'
grep -qxF '[message] rendering result saving error = 30' "$APP/failure.txt" || bad "the writer failure was not reported"
grep -qxF '[box] 4 of 6 frames up to date; need rendering: 3, 5 (missing)' "$APP/failure.txt" ||
  bad "frames 3 and 5 are not left to render"
changed failure 0
exit $fail
