#!/usr/bin/env bash
# scripts/farm-demo.sh --engine slurm on a real Slurm cluster of 3 nodes that scripts/slurm-local.sh
# starts in a fresh folder: 8 frames of 32 x 24 in 4 array tasks, the frames byte for byte those of
# one process (an xargs run of 1), the movie's frames, the tasks spread over the nodes (Slurm's
# jobcomp record), 8 ranges of 1 frame 2 at a time (--chunk); a task whose host exits 1 fails the run naming the task and its range, and the
# movie job never runs; --resume renders that range's frames, which "Check kept frames" lists, in
# one task, then effects exactly the frames that need it and completes the movie. The daemons
# listen on the loopback address only. The cluster is stopped at the end, also after a failure, and
# no process of it may be left; down leaves alone a job step of another cluster and a process that
# a stale pid file names. Times are never checked.
#   farm_slurm_test.sh BUILD_DIR
set -uo pipefail
. "$(dirname "$0")/leftovers.sh"
scripts=$(cd "$(dirname "$0")/.." && pwd)/scripts
app=$(cd "$1" && pwd)/app
dir=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-farm-slurm.XXXXXX") || exit 1
cd "$dir" || exit 1
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
cluster=$dir/cluster
jobcomp=$cluster/log/jobcomp.txt

# strangers: processes that are not the cluster's, which down must leave alone: a job step of
# another cluster (named slurmstepd, holding none of this cluster's files) and a process that a
# stale pid file of the cluster names.
strangers=()
start_strangers() {
  mkdir -p stranger && cp "$(command -v sleep)" stranger/slurmstepd || exit 1
  stranger/slurmstepd 600 &
  strangers+=($!)
  sleep 600 &
  strangers+=($!)
}
check_strangers() {
  [ ${#strangers[@]} -gt 0 ] || return 0
  kill -0 "${strangers[0]}" 2>/dev/null || bad "down took another cluster's job step for its own"
  # A pid file left behind by a cluster that is gone, naming a process that is not the cluster's.
  echo "${strangers[1]}" >"$cluster/run/slurmctld.pid"
  bash "$scripts/slurm-local.sh" down "$cluster" >stale.txt 2>&1 || bad "down with a stale pid file failed: $(cat stale.txt)"
  kill -0 "${strangers[1]}" 2>/dev/null || bad "down trusted a stale pid file and stopped a process not its own"
  kill -KILL "${strangers[@]}" 2>/dev/null
  wait "${strangers[@]}" 2>/dev/null
}
finish() {
  trap - EXIT
  bash "$scripts/slurm-local.sh" down "$cluster" >down.txt 2>&1 || bad "slurm-local.sh down failed: $(cat down.txt)"
  check_strangers
  local left p
  left=$(leftovers "$dir")
  if [ -n "$left" ]; then
    for p in $left; do bad "left running: $p $(tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline")"; kill -KILL "$p" 2>/dev/null; done
  fi
  SLURM_CONF=$cluster/slurm.conf scontrol ping >/dev/null 2>&1 && bad "the controller still answers after down"
  if [ $fail -eq 0 ]; then cd / && rm -rf "$dir"; else echo "farm slurm test: its folder is kept: $dir" >&2; fi
  exit $fail
}
trap finish EXIT
trap 'bad "interrupted"; exit 1' INT TERM
for tool in slurmctld slurmd munged sbatch; do
  command -v $tool >/dev/null || { bad "$tool is not installed (make deps installs slurm-wlm)"; exit 1; }
done

# slurm-local.sh leaves a folder alone that is not its cluster's, and refuses bad command lines.
mkdir foreign && echo keep >foreign/file
for verb in up down; do
  bash "$scripts/slurm-local.sh" $verb "$dir/foreign" >foreign.txt 2>&1
  [ $? -eq 1 ] && grep -q 'is not a cluster of slurm-local.sh' foreign.txt || bad "$verb of a foreign folder: $(cat foreign.txt)"
done
[ "$(ls -A foreign)" = file ] && [ "$(cat foreign/file)" = keep ] || bad "slurm-local.sh changed a foreign folder"
bash "$scripts/slurm-local.sh" down "$dir/nothing" >nothing.txt 2>&1 || bad "down of no cluster failed: $(cat nothing.txt)"
[ ! -e "$dir/nothing" ] || bad "down of no cluster made its folder"
for args in "" "start $dir/x" "up" "up $dir/x --nodes 0" "down $dir/x --nodes 2" "run $dir/x"; do
  # shellcheck disable=SC2086
  bash "$scripts/slurm-local.sh" $args >usage.txt 2>&1
  [ $? -eq 2 ] && grep -q '^usage: scripts/slurm-local.sh' usage.txt || bad "slurm-local.sh $args: not refused: $(cat usage.txt)"
done
[ ! -e "$dir/x" ] || bad "a refused slurm-local.sh command line made its folder"

# The cluster: up, and up again is the same cluster.
bash "$scripts/slurm-local.sh" up "$cluster" --nodes 3 >up.txt 2>&1 || { cat up.txt; bad "slurm-local.sh up failed"; exit 1; }
pids=$(cat "$cluster"/run/*.pid | sort)
[ "$(wc -l <<<"$pids")" -eq 5 ] || bad "not 5 daemons (munged, slurmctld, 3 slurmd): $(echo $pids)"
bash "$scripts/slurm-local.sh" up "$cluster" --nodes 3 >again.txt 2>&1 || bad "a second up failed: $(cat again.txt)"
[ "$(cat "$cluster"/run/*.pid | sort)" = "$pids" ] || bad "a second up started other daemons"
export SLURM_CONF=$cluster/slurm.conf
[ "$(sinfo -h -N -o %N | sort -u | tr '\n' ' ')" = "n1 n2 n3 " ] || bad "the cluster's nodes: $(sinfo -h -N -o %N)"
start_strangers

# The daemons listen on the loopback address only: the nodes always, the controller where the host
# name resolves to a loopback address (its address then).
# listening PID: the addresses ("hex-address:hex-port") of the TCP sockets the process listens on.
listening() {
  local inodes=" " ino address
  for ino in $(ls -l "/proc/$1/fd" 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\].*/\1/p'); do inodes+="$ino "; done
  awk 'FNR > 1 && $4 == "0A" { print $2, $10 }' /proc/net/tcp /proc/net/tcp6 | while read -r address ino; do
    [[ $inodes == *" $ino "* ]] && echo "$address"
  done
}
daemons_to_check=(slurmd-n1 slurmd-n2 slurmd-n3)
[[ $(getent hosts "$(hostname -s)" | awk '{ print $1; exit }') == 127.* ]] && daemons_to_check+=(slurmctld)
for name in "${daemons_to_check[@]}"; do
  addresses=$(listening "$(cat "$cluster/run/$name.pid")")
  [ -n "$addresses" ] || bad "$name listens on no TCP port"
  for address in $addresses; do
    [[ $address == 0100007F:* ]] || bad "$name listens on $address, not on 127.0.0.1"
  done
done

tiny=(--frames 8 --size 32x24 --quality 1)
# Each run is bounded, so that the cluster is always stopped by this script, not left behind by a
# test runner's timeout.
farm() { timeout 120 bash "$scripts/farm-demo.sh" "$@"; }
# run NAME ARG...: a farm run whose output goes to NAME.txt and NAME.err (and is shown); its
# status is in $status.
run() { local name=$1; shift; farm "$@" >"$name.txt" 2>"$name.err"; status=$?; cat "$name.txt" "$name.err"; }
# jobs NAME ARRAY: "STATE NODE" of every job named NAME of the array job ARRAY in Slurm's record.
jobs() {
  grep " Name=$1 " "$jobcomp" | grep "ArrayJobId=$2 " |
    sed -n 's/.* JobState=\([A-Z_]*\) .* NodeList=\([^ ]*\) .*/\1 \2/p'
}
# same_frames A B: the kept frames of two work folders are byte for byte the same.
same_frames() {
  local n ext stem
  for ((n = 0; n < 8; n++)); do
    for ext in z i r; do
      stem=$(printf 'QUENBRIXEL_0_%04d.%s' $n $ext)
      cmp -s "$1/$stem" "$2/$stem" || bad "$1/$stem differs from $2/$stem"
    done
  done
}
movie_frames() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1" 2>&1
}

# The reference: one process (the xargs engine with N = 1).
farm --host "$app" "${tiny[@]}" --out "$dir/one" 1 >one.txt 2>&1 || bad "the single process's run failed: $(tail -n 5 one.txt)"

# 8 frames in 4 array tasks.
out=$dir/out
run run --engine slurm --host "$app" "${tiny[@]}" --out "$out" 4
[ $status -eq 0 ] || bad "the farm on Slurm ended with status $status"
summary=$(sed -n '/^farm:/,$p' run.txt)
[ "$(sed -n 1p <<<"$summary")" = "farm: 8 frames at 32 x 24, quality 1, 4 tasks" ] || bad "no heading line"
engine=$(sed -n 's/^engine: slurm, array job \([0-9]*\): 4 tasks on \(n[1-3]\( n[1-3]\)*\); movie job \([0-9]*\) on n[1-3]$/\1 \4/p' <<<"$summary")
[ -n "$engine" ] || bad "no engine line naming the array job, its nodes and the movie job"
read -r array movie <<<"$engine"
grep -Eqx '4 tasks: +[0-9]+\.[0-9] s wall \(render\), speed-up [0-9]+\.[0-9]{2} x \([0-9]+\.[0-9]{2} x N\)' <<<"$summary" ||
  bad "no line for the 4 tasks"
grep -Eqx "effector pass: [0-9]+\.[0-9] s, movie $out/farm.mov \(8 frames\)" <<<"$summary" || bad "no line for the effector pass"
same_frames "$out/work" "$dir/one/work"
[ "$(movie_frames "$out/farm.mov")" = 8 ] || bad "farm.mov: not 8 frames: $(movie_frames "$out/farm.mov")"
tasks=$(jobs farm-render "${array:-none}")
[ "$(grep -c '^COMPLETED ' <<<"$tasks")" -eq 4 ] || bad "Slurm's record has not 4 completed tasks of array job ${array:-?}: $(echo $tasks)"
[ "$(awk '{ print $2 }' <<<"$tasks" | sort -u | wc -l)" -ge 2 ] || bad "the tasks ran on fewer than 2 nodes: $(echo $tasks)"
grep -q "JobId=${movie:-none} .* Name=farm-movie JobState=COMPLETED " "$jobcomp" || bad "Slurm's record has no completed movie job ${movie:-?}"

# More ranges than N (--chunk): an array of 8 tasks, 2 at a time.
run chunked --engine slurm --host "$app" "${tiny[@]}" --chunk 1 --out "$dir/chunked" 2
[ $status -eq 0 ] || bad "--chunk 1 on Slurm ended with status $status"
chunked=$(sed -n 's/^engine: slurm, array job \([0-9]*\): 8 tasks, 2 at a time on n[1-3].*; movie job [0-9]* on n[1-3]$/\1/p' chunked.txt)
[ -n "$chunked" ] || bad "--chunk 1: no engine line of 8 tasks, 2 at a time"
[ "$(jobs farm-render "${chunked:-none}" | grep -c '^COMPLETED ')" -eq 8 ] || bad "--chunk 1: Slurm's record has not 8 completed tasks"
same_frames "$dir/chunked/work" "$dir/one/work"

# A task whose host exits 1: the third range of 8 frames in 4 (job-02, frames 4 and 5).
mkdir failing && cp -a "$app/." failing/ && mv failing/tolvex-host failing/tolvex-host.bin || exit 1
cat >failing/tolvex-host <<'HOST'
#!/bin/sh
case "$*" in *"/jobs/job-02.host") echo "this host fails on purpose" >&2; exit 1 ;; esac
# A range that takes its time, so that the farm's states while it waits show it running.
case "$*" in *"/jobs/job-01.host") sleep 3 ;; esac
exec "$(dirname "$0")/tolvex-host.bin" "$@"
HOST
chmod +x failing/tolvex-host
broken=$dir/broken
run broken --engine slurm --host "$dir/failing" "${tiny[@]}" --out "$broken" 4
[ $status -eq 1 ] || bad "a failing task: status $status, expected 1"
grep -Eq '^farm-demo: job-02 \(frames 4 to 5\) ended with status 1 \(jobs/job-02.host, array task [0-9]+_2, FAILED on n[1-3]\); ' broken.err ||
  bad "the failing task and its range are not named"
[ "$(grep -c 'ended with status' broken.err)" -eq 1 ] || bad "not one task named as failed"
grep -q 'this host fails on purpose' broken.err || bad "the end of the failing task's output is not shown"
failed_movie=$(sed -n 's/^farm-demo: the movie job \([0-9]*\) never ran (DependencyNeverSatisfied): cancelled$/\1/p' broken.err)
[ -n "$failed_movie" ] || bad "no word of the movie job that never ran"
[ "$(scontrol show job -o "${failed_movie:-0}" 2>/dev/null | grep -o 'JobState=[A-Z]*')" = JobState=CANCELLED ] ||
  bad "the movie job is not cancelled: $(scontrol show job -o "${failed_movie:-0}" 2>&1 | grep -o 'JobState=[A-Z]* Reason=[^ ]*')"
grep -q "JobId=${failed_movie:-none} .* JobState=COMPLETED " "$jobcomp" && bad "the movie job ran"
[ ! -e "$broken/jobs/effect.ran" ] && [ ! -e "$broken/farm.mov" ] && ! ls "$broken"/work/QUENBRIXEL_Eff0_* >/dev/null 2>&1 ||
  bad "the movie job ran: an effector pass or a movie is there"
grep -q 'speed-up' broken.txt && bad "a failed farm printed a speed-up"
[ -z "$(squeue -h -o %A)" ] || bad "jobs left in the queue: $(squeue -h -o '%A %T')"
for n in 0 1 2 3 6 7; do [ -f "$(printf '%s/work/QUENBRIXEL_0_%04d.txt' "$broken" $n)" ] || bad "the kept frame $n is gone"; done

# The states it waited through name the node of the range that took its time.
grep -Eq '^farm-demo: tasks: .*(RUNNING|COMPLETING) [0-9]+ on n[1-3]' broken.txt broken.err ||
  bad "the tasks' states while the farm waits do not name their nodes"

# A resume whose one task fails is named as the resume, not as a range's task.
mkdir failing-resume && cp -a "$app/." failing-resume/ && mv failing-resume/tolvex-host failing-resume/tolvex-host.bin || exit 1
cat >failing-resume/tolvex-host <<'HOST'
#!/bin/sh
case "$*" in *"/jobs/resume.host") echo "this resume fails on purpose" >&2; exit 1 ;; esac
exec "$(dirname "$0")/tolvex-host.bin" "$@"
HOST
chmod +x failing-resume/tolvex-host
run failed-resume --engine slurm --resume --host "$dir/failing-resume" --out "$broken" 4
[ $status -eq 1 ] || bad "a failing resume: status $status, expected 1"
grep -Eq '^farm-demo: resume .*ended with status 1 \(jobs/resume\.host, array task [0-9]+_0, FAILED on n[1-3]\)' failed-resume.err ||
  bad "the failing resume task is not named as the resume: $(grep 'ended with status' failed-resume.err)"

# --resume with a sound host, N left out (the earlier run's): the failed range alone, then the
# effector pass over the frames that need it and the movie.
touch -d '2000-01-01' "$broken"/jobs/job-0[013].ran
run resume --engine slurm --resume --host "$app" --out "$broken"
[ $status -eq 0 ] || bad "--resume ended with status $status"
grep -q '^farm-demo: job-02 (frames 4 to 5) is rendered again: .*QUENBRIXEL_0_0004.txt is not whole: no header' resume.err ||
  bad "--resume does not name the range it renders again"
[ "$(grep -c 'is rendered again' resume.err)" -eq 1 ] || bad "--resume renders other ranges again"
grep -Eqx 'farm-demo: array job [0-9]+: one task renders the 2 frames that need rendering \(1 of 4 frame ranges\)' resume.txt ||
  bad "--resume does not render the 2 frames that need rendering in one task"
[ -z "$(find "$broken"/jobs/job-0[013].ran -newermt '2001-01-01')" ] || bad "--resume ran a range whose frames were whole"
summary=$(sed -n '/^farm:/,$p' resume.txt)
resumed=$(sed -n 's/^engine: slurm, array job \([0-9]*\): 1 task on n[1-3]; movie job [0-9]* on n[1-3]$/\1/p' <<<"$summary")
[ -n "$resumed" ] || bad "no engine line for the resumed array of 1 task"
[ "$(jobs farm-render "${resumed:-none}" | grep -c '^COMPLETED ')" -eq 1 ] || bad "Slurm's record has not 1 task of the resumed array"
grep -Eqx '4 tasks: +[0-9]+\.[0-9] s wall \(render of 1 of 4 frame ranges, resumed\), no speed-up measured' <<<"$summary" ||
  bad "no line for the resumed render"
same_frames "$broken/work" "$dir/one/work"
[ "$(movie_frames "$broken/farm.mov")" = 8 ] || bad "the resumed farm.mov: not 8 frames: $(movie_frames "$broken/farm.mov")"
# The movie job resumed the effecting too: the failed run made no effected frame, so it made all 8,
# each named as missing, and every one records the kept frame beside it.
[ "$(grep -c '^farm-demo: effector pass: frame [0-7] needs effecting: missing$' resume.txt)" -eq 8 ] ||
  bad "the resumed movie job did not effect the 8 frames that needed it: $(grep '^farm-demo: effector pass' resume.txt | tr '\n' '|')"
grep -Eqx "effector pass: [0-9]+\.[0-9] s over the 8 frames that needed it, movie $broken/farm.mov \(8 frames\)" <<<"$summary" ||
  bad "no line for the resumed effector pass"
for ((n = 0; n < 8; n++)); do
  identity=$(sed -n 's/^TOLVEX identity //p' "$(printf '%s/work/QUENBRIXEL_0_%04d.txt' "$broken" $n)")
  grep -q "^TOLVEX made-from $identity " "$(printf '%s/work/QUENBRIXEL_Eff0_%04d.txt' "$broken" $n)" ||
    bad "effected frame $n does not record its kept frame $identity"
done

# --spread-effect: a second array job of effect tasks after the render's, then the movie job. A
# failing render task leaves the effect tasks waiting for ever: they and the movie job are
# cancelled, none runs. A failing effect task (effect-01, frames 2 and 3) is named with its range,
# and --resume with a sound host effects exactly those frames and makes the movie, the effected
# frames and the movie one process's pass's bytes.
run spread-render --engine slurm --spread-effect --host "$dir/failing" "${tiny[@]}" --out "$dir/spread-render" 4
[ $status -eq 1 ] || bad "--spread-effect, a failing render task: status $status, expected 1"
grep -Eq '^farm-demo: job-02 \(frames 4 to 5\) ended with status 1 \(jobs/job-02.host, array task [0-9]+_2, FAILED on n[1-3]\); ' spread-render.err ||
  bad "--spread-effect: the failing render task is not named"
[ "$(grep -c 'ended with status' spread-render.err)" -eq 1 ] || bad "--spread-effect: not one task named as failed"
grep -q '^farm-demo: the movie job [0-9]* never ran (DependencyNeverSatisfied): cancelled$' spread-render.err ||
  bad "--spread-effect: no word of the movie job that never ran"
! ls "$dir"/spread-render/jobs/effect-0*.ran >/dev/null 2>&1 || bad "--spread-effect: an effect task ran after a failed render task"
[ -z "$(squeue -h -o %A)" ] || bad "--spread-effect: jobs left in the queue: $(squeue -h -o '%A %T')"
sed -i 's|\*"/jobs/job-02.host")|*"/jobs/effect-01.host")|' failing/tolvex-host
spread=$dir/spread
run spread --engine slurm --spread-effect --host "$dir/failing" "${tiny[@]}" --out "$spread" 4
[ $status -eq 1 ] || bad "a failing effect task: status $status, expected 1"
grep -Eq '^farm-demo: effect-01 \(frames 2 to 3\) ended with status 1 \(jobs/effect-01.host, effect array task [0-9]+_1, FAILED on n[1-3]\); ' spread.err ||
  bad "the failing effect task and its range are not named"
[ "$(grep -c 'ended with status' spread.err)" -eq 1 ] || bad "not one effect task named as failed"
[ ! -e "$spread/farm.mov" ] || bad "a failed effect task left a movie made"
run spread-resume --engine slurm --spread-effect --resume --host "$app" --out "$spread" 4
[ $status -eq 0 ] || bad "--resume --spread-effect ended with status $status"
grep -q '^farm-demo: frames 2 to 3 effected again: frame 2: effected frame: missing$' spread-resume.err ||
  bad "--resume does not effect frames 2 and 3 again"
[ "$(grep -c ' effected again: frame ' spread-resume.err)" -eq 1 ] || bad "--resume effects other frames again"
grep -q 'every frame range is whole' spread-resume.txt || bad "--resume rendered again after a failed effect task"
grep -Eq '^engine: slurm; effect array job [0-9]+: 1 task on n[1-3]; movie job [0-9]+ on n[1-3]$' spread-resume.txt ||
  bad "no engine line for the resumed effect array of 1 task: $(grep '^engine' spread-resume.txt)"
grep -qx "effected frames and movie: the same bytes as the single process's pass" spread-resume.txt ||
  bad "the resumed spread pass is not one process's bytes"

# No cluster, no run: the farm demo says so before it makes anything (a configuration whose
# controller port nobody listens on, and one that is not there).
sed 's/^SlurmctldPort=.*/SlurmctldPort=1/' "$SLURM_CONF" >nobody.conf
for conf in nobody.conf none.conf; do
  SLURM_CONF=$dir/$conf farm --engine slurm --host "$app" "${tiny[@]}" --out "$dir/never" 4 >never.txt 2>&1
  status=$?
  [ $status -eq 1 ] || bad "SLURM_CONF=$conf: status $status, expected 1"
  grep -Eq '^farm-demo: (no Slurm cluster answers|SLURM_CONF=.* names no file)' never.txt ||
    bad "SLURM_CONF=$conf: no word of the missing cluster: $(cat never.txt)"
  [ ! -e "$dir/never" ] || bad "SLURM_CONF=$conf: the output folder was made"
done
exit $fail
