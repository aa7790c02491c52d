#!/usr/bin/env bash
# The first run's effector calls came one frame after the other. Then each run with the denser
# fog is stopped midway, once by the reset button, once by a damaged kept frame, once by a full
# disk and once by a plug-in's fault: the frames before the stop are the new ones and whole, the
# frames from it on (and the one whose files could not be written) the earlier ones, no temporary
# is left, the section's movie is still the first run's and the next run is not refused.
set -uo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
dir=$APP/TOLVEXTemp

calls=$(sed -n '/^marker: first run$/,/^marker: first run done$/p' "$OUTPUT" | grep '^\[message\] DepthFog: ' |
  sed 's/^\[message\] DepthFog: //')
want="effector_begin frame 0"
for k in 0 1 2 3 4 5 6 7; do
  want+=$'\n'"effector_frame_begin frame $((k > 0 ? k - 1 : 0))"$'\n'"set_current_frame_TOLVEX frame $k"
  want+=$'\n'"effector_frame_ready frame $k"$'\n'"effector_apply frame $k"
done
want+=$'\n'"effector_finish frame 7"
[ "$calls" = "$want" ] || bad "the effector's calls of the first run: $calls"

effected() { (cd "$dir" && for k in 0 1 2 3 4 5 6 7; do cat "QUENBRIXEL_Eff0_000$k.i"; done | sha256sum); }
frame_sum() { sha256sum <"$dir/QUENBRIXEL_Eff0_000$1.i"; }
movie_sum() { sha256sum <"$dir/QUENBRIXEL_0_0000.mov"; }
movie=$(movie_sum)
mkdir -p "$APP/earlier" "$APP/denser"
cp "$dir"/QUENBRIXEL_Eff0_* "$APP/earlier/"
restore() { rm -f "$dir"/QUENBRIXEL_Eff0_*; cp "$APP/earlier"/* "$dir/"; }

# One run over every frame with the denser fog (no movie): the new frames.
cat >"$APP/denser.host" <<'HOST'
scene open $APP/stops.scene
window open
answer ok 0=0 1=0 2=7
press 20
HOST
run_host "$APP/denser.host" "$APP/denser.txt" >/dev/null || bad "the denser run ended with status $?"
for k in 0 1 2 3 4 5 6 7; do
  [ "$(frame_sum $k)" != "$(sha256sum <"$APP/earlier/QUENBRIXEL_Eff0_000$k.i")" ] || bad "the denser fog changed no pixel of frame $k"
  cp "$dir/QUENBRIXEL_Eff0_000$k.i" "$APP/denser/"
done

# whole_frames: every effected frame's binaries have the sizes its header gives.
whole_frames() {
  for k in 0 1 2 3 4 5 6 7; do
    local h="$dir/QUENBRIXEL_Eff0_000$k.txt" w ht
    [ -f "$h" ] || { bad "$1: no header of frame $k"; continue; }
    w=$(sed -n 1p "$h" | tr -d '\r') ht=$(sed -n 2p "$h" | tr -d '\r')
    for ext in z i; do
      [ "$(stat -c %s "$dir/QUENBRIXEL_Eff0_000$k.$ext")" = $((w * ht * 4)) ] || bad "$1: frame $k .$ext is not whole"
    done
  done
}
# stopped NAME FIRST_EARLIER [KEPT_EARLIER]: frames below FIRST_EARLIER are the denser ones, the
# rest (and KEPT_EARLIER) the earlier ones.
stopped() {
  local name=$1 first=$2 kept=${3:--1} k
  for k in 0 1 2 3 4 5 6 7; do
    if [ $k -lt "$first" ] && [ $k -ne "$kept" ]; then
      [ "$(frame_sum $k)" = "$(sha256sum <"$APP/denser/QUENBRIXEL_Eff0_000$k.i")" ] || bad "$name: frame $k is not the new one"
    else
      [ "$(frame_sum $k)" = "$(sha256sum <"$APP/earlier/QUENBRIXEL_Eff0_000$k.i")" ] || bad "$name: frame $k is not the earlier one"
    fi
  done
  whole_frames "$name"
  left=$(ls -AR "$dir" | grep -E '\.tmp(\.|$)|\.commit$' || true)
  [ -z "$left" ] || bad "$name: temporaries left: $left"
  [ "$(movie_sum)" = "$movie" ] || bad "$name: the movie is not the first run's"
  [ "$(ls "$dir" | grep -ic mov)" = 1 ] || bad "$name: movie files $(ls "$dir" | grep -i mov | tr '\n' ' ')"
  grep -q 'Already execute' "$APP/$name.txt" && bad "$name: the next run was refused"
  grep -q '^marker: end' "$APP/$name.txt" || bad "$name: the host did not reach the end"
}
# run NAME LINES [NAME=VALUE ...]: a run over all frames into the movie after LINES, then the
# lines of $after.
after=''
run() {
  local name=$1 lines=$2
  shift 2
  restore
  printf 'scene open $APP/stops.scene\nwindow open\n%s\nanswer ok 0=1\npress 20\n%secho "marker: next"\nanswer ok 0=0 1=7\npress 20\necho "marker: end"\n' \
    "$lines" "$after" >"$APP/$name.host"
  run_host "$APP/$name.host" "$APP/$name.txt" "$@" >/dev/null || bad "$name: the host ended with status $?"
  # The run after the stopped one effects frame 7 alone: put it back for the comparison.
  cp "$APP/earlier/QUENBRIXEL_Eff0_0007."* "$dir/"
}

# The reset button pressed while frame 2's effected image is shown (image update 6): frame 2 is
# still kept, the loop ends before frame 3.
run reset 'at-update 6 press 8'
grep -q 'Aborted' "$APP/reset.txt" && bad "reset: reported as an abort"
stopped reset 3

# Kept frame 4 cut short: the run reports it and ends there.
cp "$dir/QUENBRIXEL_0_0004.i" "$APP/kept4.i"
head -c 100 "$APP/kept4.i" >"$dir/QUENBRIXEL_0_0004.i"
run damaged ''
grep -q '^\[box\] Frame 0004 is damaged:' "$APP/damaged.txt" || bad "damaged: frame 4 was not reported"
stopped damaged 4
cp "$APP/kept4.i" "$dir/QUENBRIXEL_0_0004.i"

# Effected frame 3's Z file cannot be written (a full disk): the failure names the file, frame 3
# keeps its earlier files and the run ends there: the chain runs on frame 4 (while frame 3's files
# are written) and on no frame after it.
run full_disk 'trace on' TOLVEX_FAIL_WRITES=QUENBRIXEL_Eff0_0003.z
applied=$(sed -n '/^marker: next$/q; s/^\[message\] DepthFog: effector_apply frame //p' "$APP/full_disk.txt" | tail -n 1)
[ "$applied" = 4 ] || bad "full_disk: the chain ran up to frame '$applied'"
[ "$(grep -c '^\[message\] effectored result saving error = 30$' "$APP/full_disk.txt")" = 1 ] ||
  bad "full_disk: the failure was not reported once"
grep -A1 '^\[message\] effectored result saving error = 30$' "$APP/full_disk.txt" | sed -n 2p |
  grep -q 'QUENBRIXEL_Eff0_0003\.z could not be written: ' || bad "full_disk: the cause does not name the Z file"
stopped full_disk 4 3

# A plug-in second in the chain that faults at its fourth apply (the host's rendering of an image
# for the window counts too): the frame it faults on is the last Depth fog applied before.
after='expect message "Aborted(TOLVEX)"
'
run fault 'choose 11 1
choose 12 tp_apply_faults_late
answer yes
press 13
trace on'
[ "$(grep -c '^\[message\] Aborted(TOLVEX)$' "$APP/fault.txt")" = 1 ] || bad "fault: no single Aborted(TOLVEX)"
faulted=$(sed -n '/^\[message\] Aborted(TOLVEX)$/q; s/^\[message\] DepthFog: effector_apply frame //p' "$APP/fault.txt" | tail -n 1)
[ -n "$faulted" ] && [ "$faulted" -ge 1 ] && [ "$faulted" -le 6 ] || bad "fault: faulted at frame '$faulted'"
stopped fault "${faulted:-0}"
exit $fail
