#!/usr/bin/env bash
# scripts/farm-demo.sh on a tiny farm (4 frames of 32 x 24, 2 processes) with the build's host
# folder: the summary's shape, the jobs' frame ranges covering every frame once, every kept and
# effected frame whole, the movie of all frames; a job that cannot keep its frame fails the run,
# and --resume renders exactly the frames "Check kept frames" lists (also one whose header only the
# check finds wrong), effects exactly the frames that need it (missing, damaged, made from another
# kept frame) and completes the movie; a job that fails after keeping its frames whole
# fails the run too; N above the frames is capped; an earlier output is replaced, a foreign folder
# and bad command lines are refused with their reason. Times are never checked.
#   farm_demo_test.sh BUILD_DIR
set -uo pipefail
farm=$(cd "$(dirname "$0")/.." && pwd)/scripts/farm-demo.sh
app=$(cd "$1" && pwd)/app
dir=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-farm-demo.XXXXXX") || exit 1
cd "$dir" || exit 1
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
tiny=(--host "$app" --frames 4 --size 32x24 --quality 1)

# whole DIR STEM FRAME: a header of 32 x 24 with real colour (the nine lines, the frame's identity
# and for an effected frame what made it), and binaries that fit it.
whole() {
  local stem lines=10
  stem=$(printf '%s/QUENBRIXEL_%s_%04d' "$1" "$2" "$3")
  [[ $2 != Eff* ]] || lines=11
  [ "$(tr -d '\r' <"$stem.txt" 2>/dev/null | wc -l)" -eq $lines ] || { bad "$stem.txt is no header of $lines lines"; return; }
  [ "$(tr -d '\r' <"$stem.txt" | head -n 3 | tr '\n' ' ')" = "32 24 1 " ] || bad "$stem.txt does not give 32 x 24 with real colour"
  [ "$(stat -c %s "$stem.z" 2>/dev/null)" = 3072 ] || bad "$stem.z does not fit 32 x 24"
  [ "$(stat -c %s "$stem.i" 2>/dev/null)" = 3072 ] || bad "$stem.i does not fit 32 x 24"
  [ "$(stat -c %s "$stem.r" 2>/dev/null)" = 9216 ] || bad "$stem.r does not fit 32 x 24"
}

out=$dir/out
bash "$farm" "${tiny[@]}" --out "$out" 2 >run.txt 2>run.err
status=$?
cat run.txt run.err
[ $status -eq 0 ] || bad "the farm demo ended with status $status"
summary=$(sed -n '/^farm:/,$p' run.txt)
[ "$(sed -n 1p <<<"$summary")" = "farm: 4 frames at 32 x 24, quality 1, 2 processes" ] || bad "no heading line"
[ "$(sed -n 2p <<<"$summary")" = "engine: xargs -P 2 on this machine" ] || bad "no engine line"
grep -Eqx 'one process: +[0-9]+\.[0-9] s \([0-9]+\.[0-9]{2} s/frame\)' <<<"$summary" || bad "no line for one process"
grep -Eqx '2 processes: +[0-9]+\.[0-9] s wall \(render\), speed-up [0-9]+\.[0-9]{2} x \([0-9]+\.[0-9]{2} x N\)' <<<"$summary" ||
  bad "no line for the 2 processes"
sed -n 's/.*speed-up \([0-9.]*\) x (\([0-9.]*\) x N)$/\1 \2/p' <<<"$summary" |
  awk '{ d = $1 / 2 - $2; exit !(NF == 2 && d < 0.006 && d > -0.006) }' || bad "the x N figure is not the speed-up over 2"
grep -Eqx "effector pass: [0-9]+\.[0-9] s, movie $out/farm.mov \(4 frames\)" <<<"$summary" || bad "no line for the effector pass"
cmp -s "$out/summary.txt" <(printf '%s\n' "$summary") || bad "summary.txt differs from the printed summary"

# The jobs: one per process, their frame ranges together every frame exactly once.
ranges=$(sed -n 's/^answer ok 0=\([0-9]*\) 1=\([0-9]*\) .*/\1 \2/p' "$out"/jobs/job-*.host)
[ "$(wc -l <<<"$ranges")" -eq 2 ] || bad "not one job per process: $(echo $ranges)"
covered=$(awk '{ for (n = $1; n <= $2; n++) print n }' <<<"$ranges" | sort -n | tr '\n' ' ')
[ "$covered" = "0 1 2 3 " ] || bad "the jobs render the frames \"$covered\""

work=$out/work
for n in 0 1 2 3; do whole "$work" 0 $n; whole "$work" Eff0 $n; done
left=$(ls -A "$work" | grep '\.tmp' || true)
[ -z "$left" ] || bad "temporaries left: $left"
info=$(ffprobe -v error -count_frames -select_streams v:0 \
  -show_entries stream=codec_name,width,height,nb_read_frames -of default=nw=1 "$out/farm.mov" 2>&1)
for want in codec_name=qtrle width=32 height=24 nb_read_frames=4; do
  grep -qx "$want" <<<"$info" || bad "farm.mov: $want expected, ffprobe says: $(echo $info)"
done

# A job that cannot keep its frame 2 (the other frames and the single process are spared).
TOLVEX_FAIL_WRITES=broken/work/QUENBRIXEL_0_0002 bash "$farm" "${tiny[@]}" --out "$dir/broken" 2 \
  >broken.txt 2>broken.err
status=$?
cat broken.txt broken.err
[ $status -eq 1 ] || bad "a failing job: status $status, expected 1"
grep -q '^farm-demo: job-01 (frames 2 to 3) ended with status 1' broken.err || bad "the failing job and its range are not named"
grep -q 'QUENBRIXEL_0_0002.txt is not whole: no header' broken.err || bad "the missing frame 2 is not named"
grep -q 'job-00 ended' broken.err && bad "the good job is named as failed"
grep -q 'speed-up' broken.txt && bad "a failed farm printed a speed-up"
[ ! -e "$dir/broken/farm.mov" ] && [ ! -e "$dir/broken/summary.txt" ] || bad "a failed farm made a movie or a summary"

# --resume renders exactly the frames "Check kept frames" lists, then the movie: the missing
# frames 2 and 3 and frame 0, whose header now says it has no real colour (whole to a look at its
# files, not to the check); frame 1 stays as it was, with its time.
touch -d '2000-01-01' "$dir/broken/jobs/job-00.ran"
frame0=$dir/broken/work/QUENBRIXEL_0_0000.txt
sed -i '3s/^1/0/' "$frame0"
[ "$(sed -n 3p "$frame0" | tr -d '\r')" = 0 ] || bad "the fixture: frame 0's header does not say 0"
mkdir kept && cp -p "$dir"/broken/work/QUENBRIXEL_0_0001.* kept/ && touch -d '2000-01-01' "$dir"/broken/work/QUENBRIXEL_0_0001.*
bash "$farm" "${tiny[@]}" --resume --out "$dir/broken" 2 >resume.txt 2>resume.err
status=$?
cat resume.txt resume.err
[ $status -eq 0 ] || bad "--resume ended with status $status"
grep -q '^farm-demo: job-01 (frames 2 to 3) is rendered again: frame 2 needs rendering: missing; .*QUENBRIXEL_0_0002.txt is not whole: no header' resume.err ||
  bad "--resume does not name the range of the missing frame"
grep -qx 'farm-demo: job-00 (frames 0 to 1) is rendered again: frame 0 needs rendering: other real-colour flag (without real colour, now with)' resume.err ||
  bad "--resume does not name the range of the frame only the check sees"
grep -qx 'farm-demo: one process renders the 3 frames that need rendering (2 of 2 frame ranges)' resume.txt ||
  bad "--resume does not render the 3 frames that need rendering in one process"
# The resumed render ran through the check and the render dialog's "Frames that need rendering".
grep -qx 'answer ok 3=on' "$dir/broken/jobs/resume.host" || bad "resume.host does not tick \"Frames that need rendering\""
[ "$(tr -d '\r' <"$dir/broken/jobs/resume.txt" | grep '^\[message\] frame ' | tr '\n' '|')" = \
  '[message] frame 0 needs rendering: other real-colour flag (without real colour, now with)|[message] frame 2 needs rendering: missing|[message] frame 3 needs rendering: missing|' ] ||
  bad "the resumed render's check lines: $(grep '^\[message\]' "$dir/broken/jobs/resume.txt" | tr '\n' '|')"
[ -z "$(find "$dir/broken/jobs/job-00.ran" -newermt '2001-01-01')" ] || bad "--resume ran job-00 in full"
for ext in txt z i r; do
  stem=QUENBRIXEL_0_0001.$ext
  cmp -s "kept/$stem" "$dir/broken/work/$stem" || bad "--resume changed frame 1's $stem, which was up to date"
  [ -z "$(find "$dir/broken/work/$stem" -newermt '2001-01-01')" ] || bad "--resume wrote frame 1's $stem again"
done
grep -Eqx '2 processes: +[0-9]+\.[0-9] s wall \(render of 2 of 2 frame ranges, resumed\), no speed-up measured' resume.txt ||
  bad "no line for the resumed render"
# Then the effector pass over the frames that need it: the failed run made none.
grep -qx 'answer ok 0=4 3=off 4=off' "$dir/broken/jobs/effect.host" || bad "effect.host does not choose \"Effectoring frames that need it\""
[ "$(grep '^farm-demo: effector pass: ' resume.txt | tr '\n' '|')" = \
  'farm-demo: effector pass: frame 0 needs effecting: missing|farm-demo: effector pass: frame 1 needs effecting: missing|farm-demo: effector pass: frame 2 needs effecting: missing|farm-demo: effector pass: frame 3 needs effecting: missing|' ] ||
  bad "the resumed effector pass: $(grep '^farm-demo: effector pass: ' resume.txt | tr '\n' '|')"
grep -Eqx "effector pass: [0-9]+\.[0-9] s over the 4 frames that needed it, movie $dir/broken/farm.mov \(4 frames\)" resume.txt ||
  bad "no line for the resumed effector pass"
for n in 0 1 2 3; do whole "$dir/broken/work" 0 $n; whole "$dir/broken/work" Eff0 $n; done
[ "$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
  "$dir/broken/farm.mov" 2>&1)" = 4 ] || bad "the resumed farm.mov has not 4 frames"
# Resuming again renders nothing and effects nothing again, but makes the movie again.
mkdir effected && cp -p "$dir"/broken/work/QUENBRIXEL_Eff0_* effected/
bash "$farm" "${tiny[@]}" --resume --out "$dir/broken" 2 >again.txt 2>&1 || bad "a second --resume failed: $(tail -n 5 again.txt)"
grep -q 'every frame range is whole; only the effector pass runs, over the frames that need it' again.txt || bad "a second --resume rendered again"
grep -qx 'farm-demo: check: 4 of 4 effected frames up to date' again.txt || bad "the check does not find every effected frame up to date"
grep -Eqx "effector pass: [0-9]+\.[0-9] s over the 0 frames that needed it, movie $dir/broken/farm.mov \(4 frames\)" again.txt ||
  bad "a second --resume effected frames again"
for f in effected/*; do cmp -s "$f" "$dir/broken/work/${f#effected/}" || bad "a second --resume changed ${f#effected/}"; done
# Effected frame 1 missing, frame 2's image cut short, frame 3's header with a line this version
# does not write (which the pass would not see, so the farm takes its header away): exactly these
# are effected again, each for its reason, frame 0 stays as it was.
rm "$dir/broken/work/QUENBRIXEL_Eff0_0001.txt"
truncate -s 100 "$dir/broken/work/QUENBRIXEL_Eff0_0002.i"
echo extra >>"$dir/broken/work/QUENBRIXEL_Eff0_0003.txt"
bash "$farm" "${tiny[@]}" --resume --out "$dir/broken" 2 >effect.txt 2>&1 || bad "--resume of effected frames failed: $(tail -n 5 effect.txt)"
grep -q 'every frame range is whole; only the effector pass runs' effect.txt || bad "--resume of effected frames rendered"
grep -q 'QUENBRIXEL_Eff0_0003.txt is not whole: a header of 12 lines: its header is removed, so that the effector pass makes it again' effect.txt ||
  bad "--resume does not say it removes effected frame 3's header"
[ "$(grep '^farm-demo: effector pass: ' effect.txt | tr '\n' '|')" = \
  'farm-demo: effector pass: frame 1 needs effecting: missing|farm-demo: effector pass: frame 2 needs effecting: damaged (QUENBRIXEL_Eff0_0002.i)|farm-demo: effector pass: frame 3 needs effecting: missing|' ] ||
  bad "--resume effected: $(grep '^farm-demo: effector pass: ' effect.txt | tr '\n' '|')"
for ext in txt z i r; do
  cmp -s "effected/QUENBRIXEL_Eff0_0000.$ext" "$dir/broken/work/QUENBRIXEL_Eff0_0000.$ext" || bad "--resume changed effected frame 0's .$ext"
done
for n in 0 1 2 3; do whole "$dir/broken/work" Eff0 $n; done
# Other settings than the earlier run's, or no earlier run, are refused.
# A kept header with a line this version does not write is not whole, though the check passes it:
# it is removed, frame 3 alone is rendered again, and then effected again.
echo extra >>"$dir/broken/work/QUENBRIXEL_0_0003.txt"
bash "$farm" "${tiny[@]}" --resume --out "$dir/broken" 2 >ten.txt 2>&1 || bad "--resume of an eleven-line header failed: $(tail -n 5 ten.txt)"
grep -q 'QUENBRIXEL_0_0003.txt is not whole: a header of 11 lines, which "Check kept frames" passes: its header is removed' ten.txt ||
  bad "--resume does not say it removes the eleven-line header"
grep -q '^farm-demo: job-01 (frames 2 to 3) is rendered again: frame 3 needs rendering: missing; .*QUENBRIXEL_0_0003.txt is not whole: a header of 11 lines$' ten.txt ||
  bad "--resume does not render the frame of the eleven-line header again"
grep -qx 'farm-demo: one process renders the 1 frame that needs rendering (1 of 2 frame ranges)' ten.txt ||
  bad "--resume renders other frames than frame 3"
[ "$(grep '^farm-demo: effector pass: ' ten.txt | tr '\n' '|')" = 'farm-demo: effector pass: frame 3 needs effecting: made from another kept frame|' ] ||
  bad "--resume after frame 3 was rendered again effected: $(grep '^farm-demo: effector pass: ' ten.txt | tr '\n' '|')"
whole "$dir/broken/work" 0 3
whole "$dir/broken/work" Eff0 3
bash "$farm" --host "$app" --frames 5 --resume --out "$dir/broken" 2 >other.txt 2>&1
[ $? -eq 2 ] && grep -q "^farm-demo: --frames 5: the earlier run in $dir/broken had 4" other.txt || bad "--resume with other frames: $(cat other.txt)"
bash "$farm" "${tiny[@]}" --resume --out "$dir/nothing" 2 >nothing.txt 2>&1
[ $? -eq 1 ] && grep -q 'holds no earlier farm demo to resume' nothing.txt || bad "--resume of nothing: $(cat nothing.txt)"

# --spread-effect: one effect task per range, then the movie of the effected frames; the effected
# frames and the movie one process's pass's bytes. An effect task that cannot keep frame 2 is named
# with its range and no movie is made; --resume effects again exactly frames 2 and 3 (2 failed, 3
# came after it), effected frames 0 and 1 left as they were.
spread=$dir/spread
TOLVEX_FAIL_WRITES=spread/work/QUENBRIXEL_Eff0_0002 bash "$farm" "${tiny[@]}" --spread-effect --out "$spread" 2 \
  >spread.txt 2>spread.err
status=$?
cat spread.txt spread.err
[ $status -eq 1 ] || bad "a failing effect task: status $status, expected 1"
grep -q '^farm-demo: effect-01 (frames 2 to 3) ended with status 1' spread.err || bad "the failing effect task and its range are not named"
grep -q 'effect-00 ended' spread.err && bad "the good effect task is named as failed"
grep -qx 'answer ok 0=0 1=0 2=1 4=off' "$spread/jobs/effect-00.host" && grep -qx 'answer ok 0=0 1=2 2=3 4=off' "$spread/jobs/effect-01.host" ||
  bad "the effect tasks do not run \"Effectoring specified frame only\" over their ranges"
[ ! -e "$spread/farm.mov" ] || bad "a failed effect task left a movie made"
mkdir spread-kept && cp -p "$spread"/work/QUENBRIXEL_Eff0_000[01].* spread-kept/
bash "$farm" "${tiny[@]}" --spread-effect --resume --out "$spread" 2 >spread-resume.txt 2>spread-resume.err
status=$?
cat spread-resume.txt spread-resume.err
[ $status -eq 0 ] || bad "--resume --spread-effect ended with status $status"
grep -q '^farm-demo: frames 2 to 3 effected again: frame 2: effected frame: missing$' spread-resume.err ||
  bad "--resume does not effect frames 2 and 3 again"
[ "$(grep -c ' effected again: frame ' spread-resume.err)" -eq 1 ] || bad "--resume effects other frames again"
for f in spread-kept/*; do cmp -s "$f" "$spread/work/${f##*/}" || bad "--resume changed the effected ${f##*/}"; done
grep -qx "effected frames and movie: the same bytes as the single process's pass" spread-resume.txt ||
  bad "the spread pass is not compared with one process's"
grep -Eq '^effector pass: [0-9]+\.[0-9] s wall in 1 effect task and the movie job, one process [0-9]+\.[0-9] s, movie ' spread-resume.txt ||
  bad "no line for the resumed spread pass"
for n in 0 1 2 3; do whole "$spread/work" Eff0 $n; done
bash "$farm" "${tiny[@]}" --spread-effect --out "$dir/spread-whole" 2 >spread-whole.txt 2>&1 || bad "--spread-effect failed: $(tail -n 5 spread-whole.txt)"
grep -Eq '^effector pass: [0-9]+\.[0-9] s wall in 2 effect tasks and the movie job, one process [0-9]+\.[0-9] s, speed-up [0-9]+\.[0-9]{2} x, movie ' spread-whole.txt ||
  bad "no line for the spread pass with its speed-up"

# N above the number of frames: one range per frame, and the summary says N was capped.
bash "$farm" "${tiny[@]}" --out "$dir/capped" 9 >capped.txt 2>&1 || bad "N = 9 failed: $(tail -n 5 capped.txt)"
grep -qx "farm: 4 frames at 32 x 24, quality 1, 4 processes" capped.txt || bad "N = 9: no heading of 4 processes"
grep -qx "note: N = 9 capped to 4, the number of frame ranges (4 frames)" capped.txt || bad "N = 9: the summary does not say N was capped"
sed -n 's/.*speed-up \([0-9.]*\) x (\([0-9.]*\) x N)$/\1 \2/p' capped.txt |
  awk '{ d = $1 / 4 - $2; exit !(NF == 2 && d < 0.006 && d > -0.006) }' || bad "N = 9: the x N figure is not the speed-up over 4"
[ "$(ls "$dir"/capped/jobs/job-*.host | wc -l)" -eq 4 ] || bad "N = 9: not 4 jobs"

# A job that ends with status 1 after keeping its frames whole: a host folder whose tolvex-host runs
# the real one and then fails job-01.
wrapped=$dir/wrapped-host
cp -a "$app" "$wrapped" && mv "$wrapped/tolvex-host" "$wrapped/tolvex-host.real" || bad "cannot copy the host folder"
cat >"$wrapped/tolvex-host" <<'HOST'
#!/usr/bin/env bash
"$(dirname "$0")/tolvex-host.real" "$@"
status=$?
case "$*" in *job-01.host) exit 1 ;; esac
exit $status
HOST
chmod +x "$wrapped/tolvex-host"
bash "$farm" --host "$wrapped" --frames 4 --size 32x24 --quality 1 --out "$dir/late" 2 >late.txt 2>late.err
status=$?
cat late.txt late.err
[ $status -eq 1 ] || bad "a job failing after its frames: status $status, expected 1"
grep -q '^farm-demo: job-01 (frames 2 to 3) ended with status 1' late.err || bad "the job failing after its frames is not named"
grep -q 'a frame range failed, though its frames are whole' late.err || bad "no word that the failed range's frames are whole"
grep -q 'is not whole' late.err && bad "a job failing after its frames: its frames were reported not whole"
grep -q 'speed-up' late.txt && bad "a farm with a failed job printed a speed-up"
[ ! -e "$dir/late/farm.mov" ] && [ ! -e "$dir/late/summary.txt" ] || bad "a farm with a failed job made a movie or a summary"

# A second run replaces the first one's output; a folder that is not a farm's output is refused.
touch "$out/from-the-first-run"
bash "$farm" "${tiny[@]}" --out "$out" 2 >again.txt 2>&1 || bad "the second run failed: $(tail -n 5 again.txt)"
[ ! -e "$out/from-the-first-run" ] || bad "the second run did not replace the first one's output"
mkdir mine && echo keep >mine/file
bash "$farm" "${tiny[@]}" --out "$dir/mine" 2 >mine.txt 2>&1 && bad "the farm demo wrote over a foreign folder"
grep -q "is not a farm demo's output" mine.txt || bad "no word about the foreign folder"
[ "$(cat mine/file)" = keep ] && [ "$(ls -A mine)" = file ] || bad "the foreign folder was changed"

# Bad command lines are refused with their reason before anything is made (arguments | reason).
while IFS='|' read -r args reason; do
  # shellcheck disable=SC2086
  bash "$farm" --host "$app" --out "$dir/never" $args >opt.txt 2>&1
  status=$?
  [ $status -eq 2 ] || bad "farm-demo.sh $args: status $status, expected 2"
  grep -q "usage: scripts/farm-demo.sh" opt.txt || bad "farm-demo.sh $args: no usage line"
  grep -qxF "farm-demo: $reason" opt.txt || bad "farm-demo.sh $args: not the reason \"$reason\": $(head -n 1 opt.txt)"
  [ ! -e "$dir/never" ] || { bad "farm-demo.sh $args made its output folder"; rm -rf "$dir/never"; }
done <<'CASES'
|no N given: the number of processes (xargs) or of array tasks (slurm)
0|N must be a whole number above 0, not "0"
abc|N must be a whole number above 0, not "abc"
-3|unknown option "-3"
2 3|one N only, not "2" and "3"
--frames 0 2|--frames must be a whole number above 0, not "0"
--size 32 2|--size takes WxH in pixels, such as 320x240, not "32"
--size 32x0 2|--size takes WxH in pixels, such as 320x240, not "32x0"
--quality 9 2|--quality takes 1 to 8, not "9"
--chunk 0 2|--chunk must be a whole number above 0, not "0"
--engine pbs 2|--engine takes xargs or slurm, not "pbs"
--bogus 2|unknown option "--bogus"
2 --out|--out needs a value
CASES

if [ $fail -eq 0 ]; then rm -rf "$dir"; else echo "farm demo test: its folder is kept: $dir" >&2; fi
exit $fail
