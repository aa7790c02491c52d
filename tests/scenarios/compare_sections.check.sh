#!/usr/bin/env bash
# Which frames each comparison walked over, the summary lines, the refusals and the size question,
# the movies' sizes and frame counts, and the files the comparisons left.
set -uo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
temp=$APP/TOLVEXTemp

lines() { printf '%s\n' "$1" | grep -o '^\[message\] frame [0-9]*:' | tr -dc '0-9\n' | tr '\n' ' '; }
[ "$(lines "$(between movie reset)")" = "0 1 2 3 " ] || bad "the movie run did not compare frames 0 to 3"
# The summary of a run names the movie only when the run made it.
summary() { printf '%s\n' "$1" | grep '^\[message\] Frames compared: ' | sed 's/^\[message\] Frames compared: //'; }
made=$(summary "$(between movie reset)")
[[ "$made" == "4, "*"; movie: $(target_path "$temp/QUENBRIXEL_Cmp0_1_Difference.mov")" ]] ||
  bad "the movie run's summary does not name its movie: $made"
reset=$(between reset "step no")
[ "$(lines "$reset")" = "0 1 " ] || bad "the reset did not stop the run after frame 1: $(lines "$reset")"
[ "$(printf '%s\n' "$reset" | grep -c '^\[message\] Already execute at other scene\.$')" -eq 1 ] ||
  bad "the render button was not refused once during the comparison"
printf '%s\n' "$reset" | grep -q Aborted && bad "the reset was reported as an abort"
for run in reset:2 damaged:2 missing:1; do
  case ${run%:*} in reset) text=$reset ;; damaged) text=$(between damaged missing) ;; *) text=$(between missing sizes) ;; esac
  [ "$(summary "$text" | grep -c "^${run#*:}, .*largest difference [0-9]*; [^;]*\$")" -eq 1 ] ||
    bad "the ${run%:*} run's summary, of ${run#*:} frames without a movie: $(summary "$text")"
done
step=$(between "step no" "earlier movie")
[ "$(lines "$step")" = "0 1 " ] || bad "the run answered no after frame 1 compared frames $(lines "$step")"
[ "$(lines "$(between "earlier movie" damaged)")" = "0 1 2 3 " ] || bad "the earlier movie's run did not compare frames 0 to 3"
# A damaged or a missing frame ends the run where it is met.
damaged=$(between damaged missing)
[ "$(lines "$damaged")" = "0 1 " ] || bad "the run did not stop at the damaged frame: $(lines "$damaged")"
[ "$(printf '%s\n' "$damaged" | grep -c '^\[box\] Frame 0002 is damaged: .*QUENBRIXEL_0_0002\.i does not have')" -eq 1 ] ||
  bad "the damaged frame was not reported once"
missing=$(between missing sizes)
[ "$(lines "$missing")" = "0 " ] || bad "the run did not stop at the missing frame: $(lines "$missing")"
[ "$(printf '%s\n' "$missing" | grep -c '^\[box\] The rendering of this scene is not done yet\.$')" -eq 1 ] ||
  bad "the missing frame was not reported once"
sizes=$(between sizes "window size")
[ -z "$(lines "$sizes")" ] || bad "a comparison of different sizes wrote a difference line"
cmp -s "$APP/before-sizes.png" "$APP/after-sizes.png" || bad "a comparison of different sizes changed the image window"
# An image window of another size than the picture is changed only when the user agrees, and only
# for the run; side by side is refused with a box without it, another picture without one.
window=$(between "window size" heights)
[ "$(lines "$window")" = "0 " ] || bad "the comparison after the size question: $(lines "$window")"
[ "$(printf '%s\n' "$window" | grep '^rendering size ' | cut -d' ' -f3 | tr '\n' ' ')" = "16x12 16x12 16x12 " ] ||
  bad "the rendering size did not stay 16 x 12 on no and come back to 16 x 12 after yes"
[ "$(grep -c '^\[box\] Side by side needs an image window of 65 x 24: the comparison is not shown$' "$OUTPUT")" -eq 1 ] ||
  bad "side by side was not refused with its box once"
[ "$(summary "$window" | wc -l)" -eq 1 ] || bad "the refused comparisons wrote a summary"
heights=$(between heights end)
[ "$(printf '%s\n' "$heights" | grep -c '^\[box\] .*: the sizes differ$')" -eq 2 ] ||
  bad "the sections of one width and two heights were not refused in both orders"
[ -z "$(lines "$heights")" ] || bad "a comparison of two heights wrote a difference line"
cmp -s "$APP/before-heights.png" "$APP/after-heights.png" || bad "a comparison of two heights changed the image window"

# The stopped runs left the earlier movies of all four frames: the difference, 32 x 24, and side by
# side, 65 x 24.
for movie in QUENBRIXEL_Cmp0_1_Difference.mov:32x24x4 QUENBRIXEL_Cmp1_0_SideBySide.mov:65x24x4; do
  got=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames \
    -of csv=s=x:p=0 "$temp/${movie%:*}") || bad "ffprobe cannot read ${movie%:*}"
  [ "$got" = "${movie#*:}" ] || bad "${movie%:*}: \"$got\", expected ${movie#*:} (width x height x frames)"
done

# The menu keeps the copy items where they were, the compare items after them.
grep -qxF '  menu "Restore Camera|---|Copy from section 1|Copy from section 2|Copy from section 3|Copy from section 4|Copy from section 5|Compare with section 1|Compare with section 2|Compare with section 3|Compare with section 4|Compare with section 5|Check kept frames"' "$OUTPUT" ||
  bad "the menu of section 0"

# Nothing but the two movies came of the comparisons: no other results, no temporary left (none in
# the host folder of the pass's takes either), the deleted header still missing, the damaged image
# file as the script left it.
others=$(ls "$temp" | grep -Ev '^QUENBRIXEL_(0|1|Eff1)_000[0-3](\.txt|\.z|\.i|\.shdcmr|_c\.bmp)$|^QUENBRIXEL_[23]_0000(\.txt|\.z|\.i|\.shdcmr|_c\.bmp)$|^QUENBRIXEL_Cmp(0_1_Difference|1_0_SideBySide)\.mov$|^QUENBRIXEL_TOLVEX\.(lock|host)$')
[ -z "$others" ] || bad "the work folder holds further files: $(printf '%s' "$others" | tr '\n' ' ')"
[ -z "$(ls -A "$temp/QUENBRIXEL_TOLVEX.host" 2>/dev/null)" ] || bad "the host folder holds files: $(ls -A "$temp/QUENBRIXEL_TOLVEX.host")"
[ -e "$temp/QUENBRIXEL_Eff1_0001.txt" ] && bad "the deleted header is back"
[ "$(wc -c <"$temp/QUENBRIXEL_0_0002.i")" -lt 3072 ] || bad "the damaged image file was rewritten"
exit $fail
