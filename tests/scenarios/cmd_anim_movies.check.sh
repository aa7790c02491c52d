#!/usr/bin/env bash
# Movies through ffprobe and frame by frame against the kept and effected frames; then a second
# host run on the saved scene: the movie-only actions and a render of frames 1 to 2, with every
# kept file's time set far back first, so that a rewritten file shows by its modification time.
set -euo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
dir=$APP/TOLVEXTemp
f() { printf '%s/QUENBRIXEL_%s_%04d%s\n' "$dir" "$1" "$2" "$3"; }

# movie_is FILE FRAMES: ffprobe's view; the rate is always the effector record's 12.
movie_is() {
  local info want
  info=$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=codec_name,nb_read_frames,r_frame_rate,width,height -of csv=p=0 "$1") ||
    { echo "FAIL: ffprobe cannot read $1" >&2; fail=1; return; }
  [ "$TARGET" = win32 ] && want="rawvideo,80,60,12/1,$2" || want="qtrle,80,60,12/1,$2"
  [ "$info" = "$want" ] || { echo "FAIL: $(basename "$1"): \"$info\", expected \"$want\"" >&2; fail=1; }
}
# movie_frames FILE RESULT_FILE...: each movie frame has the colours of that result's image file.
movie_frames() {
  local movie=$1; shift
  ffmpeg -v error -i "$movie" -f rawvideo -pix_fmt rgba - >"$APP/frames.rgba" ||
    { echo "FAIL: ffmpeg cannot decode $movie" >&2; fail=1; return; }
  python3 - "$APP/frames.rgba" "$@" <<'PY' || { echo "FAIL: frames of $(basename "$movie")" >&2; fail=1; }
import sys
movie = open(sys.argv[1], 'rb').read()
files = sys.argv[2:]
size = 80 * 60 * 4
ok = len(movie) == size * len(files)
if not ok: print("movie holds %d bytes, %d frames of %d expected" % (len(movie), len(files), size))
for k, name in enumerate(files):
    image = open(name, 'rb').read()
    frame = movie[k * size:(k + 1) * size]
    if any(frame[i] != image[i] for i in range(min(len(frame), size)) if i % 4 != 3):
        print("movie frame %d differs from %s" % (k, name)); ok = False
sys.exit(0 if ok else 1)
PY
}

# First run: section 0's movie holds the effected frames 0 to 4.
movie_is "$(f 0 0 .mov)" 5
movie_frames "$(f 0 0 .mov)" $(for k in 0 1 2 3 4; do f Eff0 $k .i; done)
for k in 0 1 2 3 4; do
  cmp -s "$(f 0 $k .i)" "$(f Eff0 $k .i)" && { echo "FAIL: effected frame $k equals the kept one" >&2; fail=1; }
done
# Each kept frame differs from the others (the frames were rendered, not copied).
[ "$(md5sum $(for k in 0 1 2 3 4; do f 0 $k .i; done) | awk '{ print $1 }' | sort -u | wc -l)" -eq 5 ] ||
  { echo "FAIL: kept frames are not five different renderings" >&2; fail=1; }
render=$(sed -n '/^marker: render all/,/^marker: exe all frames/p' "$OUTPUT")
[ "$(printf '%s\n' "$render" | grep -c 'DepthFog: with_effector false, the image is left alone')" -eq 5 ] ||
  { echo "FAIL: the render command did not hand all 5 frames over" >&2; fail=1; }
# The cooperating effector is told frames 0 to 4 in order and applies once to each.
exe=$(sed -n '/^marker: exe all frames/,/^marker: copies/p' "$OUTPUT")
[ "$(printf '%s\n' "$exe" | grep -o 'set_current_frame_TOLVEX frame [0-9]*' | awk '{ print $3 }' | tr '\n' ' ')" = "0 1 2 3 4 " ] ||
  { echo "FAIL: frames handed over by exe are not 0 1 2 3 4" >&2; fail=1; }
[ "$(printf '%s\n' "$exe" | grep -o 'effector_apply frame [0-9]*' | awk '{ print $3 }' | tr '\n' ' ')" = "0 1 2 3 4 " ] ||
  { echo "FAIL: exe did not apply to frames 0 to 4 in order" >&2; fail=1; }
printf '%s\n' "$exe" | grep -c 'with_effector false' >/dev/null && { echo "FAIL: exe ran with the hand-over" >&2; fail=1; }

# Second run.
kept=$(ls "$dir"/QUENBRIXEL_* | grep -v '\.mov$')
touch -d '2001-02-03 04:05:06' $kept
old=$(date -d '2001-02-03 04:05:06' +%s)
cat >"$APP/second.host" <<'HOST'
scene open $APP/anim.scene
trace on
window open
# The image window gets a rendering of the scene's size first, so that no exe needs one.
render
at-frame 0 echo "marker: rendering frame 0"
at-frame 1 echo "marker: rendering frame 1"
at-frame 2 echo "marker: rendering frame 2"
at-frame 3 echo "marker: rendering frame 3"
at-frame 4 echo "marker: rendering frame 4"
echo "marker: non-effectored movie"
answer ok 0=3
press 29
expect file $APP/TOLVEXTemp/QUENBRIXEL_1_0000.mov
expect no-file $APP/TOLVEXTemp/QUENBRIXEL_Eff1_0000.mov
echo "marker: effectored movie"
delete $APP/TOLVEXTemp/QUENBRIXEL_Eff2_0003.txt
answer ok 0=2
press 38
expect box "All frames are not rendered yet."
echo "marker: render 1 to 2"
answer ok 0=1 1=2
press 17
echo "marker: end"
HOST
status=0
run_host "$APP/second.host" "$APP/second.txt" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: second run ended with $status" >&2; exit 1; }
out=$APP/second.txt

# "Make non-effectored movie file": no effector loaded, no effected result written, the kept frames.
movie_is "$(f 1 0 .mov)" 5
movie_frames "$(f 1 0 .mov)" $(for k in 0 1 2 3 4; do f 1 $k .i; done)
part=$(sed -n '/^marker: non-effectored movie/,/^marker: effectored movie/p' "$out")
printf '%s\n' "$part" | grep -c 'DepthFog:' >/dev/null && { echo "FAIL: an effector was loaded for the non-effectored movie" >&2; fail=1; }
for k in 0 1 2 3 4; do
  [ "$(stat -c %Y "$(f Eff1 $k .i)")" -eq "$old" ] || { echo "FAIL: effected frame $k of section 1 rewritten" >&2; fail=1; }
done
# "Make effectored movie file" without effected frame 3: refused with the box of frames not all
# there, and no movie, not even a short one (section 2 had none), nor anything else beside the two
# movies.
[ -e "$(f 2 0 .mov)" ] && { echo "FAIL: the stopped run made a movie" >&2; fail=1; }
[ "$(ls "$dir" | grep -i mov | tr '\n' ' ')" = "QUENBRIXEL_0_0000.mov QUENBRIXEL_1_0000.mov " ] ||
  { echo "FAIL: movie files $(ls "$dir" | grep -i mov | tr '\n' ' ')" >&2; fail=1; }
part=$(sed -n '/^marker: effectored movie/,/^marker: render 1 to 2/p' "$out")
printf '%s\n' "$part" | grep -c 'DepthFog:' >/dev/null && { echo "FAIL: an effector was loaded for the effectored movie" >&2; fail=1; }
[ "$(printf '%s\n' "$part" | grep '^\[box\]')" = '[box] All frames are not rendered yet.' ] || { echo "FAIL: not refused for frame 3 alone" >&2; fail=1; }
# No exe rendered anything: no frame marker before the render command.
sed -n '1,/^marker: render 1 to 2/p' "$out" | grep -c '^marker: rendering frame' >/dev/null &&
  { echo "FAIL: an exe rendered" >&2; fail=1; }
[ "$(sed -n '/^marker: render 1 to 2/,$p' "$out" | grep '^marker: rendering frame' | tr '\n' '/')" = \
  "marker: rendering frame 1/marker: rendering frame 2/" ] || { echo "FAIL: the render did not render frames 1 and 2 only" >&2; fail=1; }
# Modification times: only frames 1 and 2 of section 0 are newer; every other kept or effected file
# is untouched (no exe writes a kept frame).
for file in $kept; do
  [ -e "$file" ] || continue # the deleted effected frame 3 of section 2
  case "$file" in
    */QUENBRIXEL_0_000[12]*) [ "$(stat -c %Y "$file")" -gt "$old" ] || { echo "FAIL: $(basename "$file") not rewritten" >&2; fail=1; } ;;
    *) [ "$(stat -c %Y "$file")" -eq "$old" ] || { echo "FAIL: $(basename "$file") was rewritten" >&2; fail=1; } ;;
  esac
done
exit $fail
