#!/usr/bin/env bash
# A render farm with nothing but the reference host and an ordinary job runner: N host processes
# each render a frame range of one scene into one shared work folder, then one process runs
# "Depth fog" over all frames into the movie. The same frames are first rendered by a single
# process, so the summary gives the speed-up measured in this run.
#
#   scripts/farm-demo.sh [--engine xargs|slurm] [--resume] [--spread-effect] [--effectors LIST]
#                        [--frames F] [--size WxH] [--quality Q] [--chunk K] [--out DIR] [--host DIR] N
#   (with --resume N may be left out: the earlier run's N)
#
# --engine xargs (the default): `xargs -P N` runs the ranges on this machine.
# --engine slurm: the cluster SLURM_CONF names (Slurm's own default when it is unset) runs them:
#   `sbatch --array` one task per range, N at a time, then `sbatch --dependency=afterok:<array>` the
#   effector pass; the script polls the jobs' states. When a task fails the movie job never runs:
#   it is cancelled, the task and its range are named and the work folder is kept.
# --resume: continues the earlier run in DIR: section 0's "Check kept frames" (jobs/check.host)
#   lists the frames that need rendering (missing, damaged, another size, real-colour flag or scene,
#   a camera moved), and one process (one array task) renders exactly those with the render
#   dialog's "Frames that need rendering" (jobs/resume.host); then the effector pass over exactly
#   the frames that need effecting ("Effectoring frames that need it": those rendered again, and
#   those whose effected frame is missing, damaged, or made from another kept frame or by another
#   chain or other settings), which makes the movie of all frames again (and the single
#   process's frames if they are not whole).
# --spread-effect: the effector pass is spread too: one task per range effects its frames
#   ("Effectoring specified frame only", jobs/effect-NN.host), N at a time, and a last job makes the
#   movie from the effected frames ("Make effectored movie file", jobs/movie.host) once every effect
#   task ended with status 0. One process also runs the pass over the single process's frames
#   (jobs/one-effect.host): the effected frames and the movie must be its bytes, and the summary
#   gives the speed-up. With --resume the frames rendered again, and those whose effected frame the
#   check finds needing effecting, are effected again (jobs/effect-again-NN.host, one task per run
#   of them).
# --effectors LIST: the effectors of slots 1, 2, ...: their texts in the effector popup, separated by
#   commas ("Depth fog"; for example "Glow,Colour grade(no-support to TOLVEX)").
#
# Without --host it builds the native target and installs a private host folder (build/farm-host).
# N is capped to the number of frame ranges: without --chunk the frames are cut into N ranges of
# nearly equal length, at most one range per frame. DIR (farm-out/ by default) receives:
#   host/           a copy of the host folder, which every process runs from
#   farm.scene      the scene every process opens; its section 0 names work/ and farm.mov
#   work/           the shared work folder: every kept and effected frame
#   one/            the single process's work folder, removed once the farm's frames matched it
#   jobs/           every host script that ran (make, one, job-NN, check, resume, effect, and with
#                   --spread-effect effect-NN, movie, one-effect), its output (.txt),
#                   exit status (.status) and times and node (.ran); run-job.sh that runs one;
#                   ranges.txt, each job's frame range
#   farm.mov        the movie of the effector pass
#   summary.txt     the summary printed at the end
# Only a folder an earlier farm demo made is replaced (or, with --resume, continued). Exit status:
# 0 when every process succeeded and every frame and the movie are whole, 1 when not, 2 for a bad
# command line.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  [ -z "${1:-}" ] || echo "farm-demo: $1" >&2
  echo "usage: scripts/farm-demo.sh [--engine xargs|slurm] [--resume] [--spread-effect] [--effectors LIST] [--frames F] [--size WxH] [--quality 1-8] [--chunk K] [--out DIR] [--host DIR] N" >&2
  exit 2
}
# --help: the comment at the top of this script, which says what it does.
help() {
  sed -n '2,/^set -uo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
  exit 0
}
whole_number() { [[ $1 =~ ^[1-9][0-9]*$ ]]; }
# count WHAT VALUE: refuses the command line unless VALUE is a whole number above 0.
count() { whole_number "$2" || usage "$1 must be a whole number above 0, not \"$2\""; }

engine=xargs resume=0 spread=0 effectors="Depth fog" frames=30 size=320x240 quality=8 chunk="" out=$repo/farm-out host="" processes=""
given=" "
while [ $# -gt 0 ]; do
  case "$1" in
    --engine | --frames | --size | --quality | --chunk | --out | --host | --effectors)
      [ $# -ge 2 ] || usage "$1 needs a value"
      case "$1" in
        --engine) engine=$2 ;; --frames) frames=$2 ;; --size) size=$2 ;; --quality) quality=$2 ;;
        --chunk) chunk=$2 ;; --out) out=$2 ;; --host) host=$2 ;; --effectors) effectors=$2 ;;
      esac
      given+="${1#--} "
      shift 2 ;;
    --resume) resume=1; shift ;;
    --spread-effect) spread=1; shift ;;
    -h | --help) help ;;
    -*) usage "unknown option \"$1\"" ;;
    *) [ -z "$processes" ] || usage "one N only, not \"$processes\" and \"$1\""; processes=$1; shift ;;
  esac
done
[ -n "$processes" ] || [ $resume -eq 1 ] || usage "no N given: the number of processes (xargs) or of array tasks (slurm)"
[ -z "$processes" ] || count N "$processes"
case "$engine" in xargs | slurm) ;; *) usage "--engine takes xargs or slurm, not \"$engine\"" ;; esac
count --frames "$frames"
[[ $size =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || usage "--size takes WxH in pixels, such as 320x240, not \"$size\""
[[ $quality =~ ^[1-8]$ ]] || usage "--quality takes 1 to 8, not \"$quality\""
[ -z "$chunk" ] || count --chunk "$chunk"
[ -n "$out" ] || usage "--out needs a folder"
[[ $effectors =~ ^[^,]+(,[^,]+)*$ ]] && [[ $effectors != *$'\n'* ]] ||
  usage "--effectors takes names separated by commas, such as \"Glow,Colour grade\", not \"$effectors\""
rate=24
cores=$(nproc)

fail() { echo "farm-demo: $*" >&2; exit 1; }
now() { date +%s.%N; }
# plural COUNT WORD: "1 frame", "2 frames", "2 processes".
plural() { [ "$1" -eq 1 ] && echo "$1 $2" || { [[ $2 == *s ]] && echo "$1 ${2}es" || echo "$1 ${2}s"; }; }

mkdir -p "$(dirname "$out")" && out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
record=$out/.farm-demo
work=$out/work
if [ $resume -eq 1 ]; then
  # The earlier run's settings hold; the options given must agree with them.
  [ -f "$record" ] || fail "$out holds no earlier farm demo to resume"
  declare -A was=()
  while IFS='=' read -r key value; do was[$key]=$value; done <"$record"
  [ -n "${was[frames]:-}" ] && [ -f "$out/farm.scene" ] && [ -f "$out/jobs/ranges.txt" ] ||
    fail "the earlier run in $out cannot be resumed: it ended before its scene and ranges were made; run it again without --resume"
  # An earlier run without the record's effectors line had "Depth fog".
  was[effectors]=${was[effectors]:-Depth fog}
  for key in frames size quality chunk effectors; do
    if [[ $given == *" $key "* ]]; then
      [ "${!key}" = "${was[$key]}" ] ||
        usage "--$key ${!key}: the earlier run in $out had ${was[$key]:-no --$key}; --resume continues it"
    else
      printf -v "$key" '%s' "${was[$key]}"
    fi
  done
  # N may be left out: the earlier run's (a record from before N was kept in it has none).
  [ -n "$processes" ] || processes=${was[processes]:-}
  [ -n "$processes" ] || usage "no N given, and the earlier run in $out did not record its N: give it"
  count N "$processes"
fi
width=${size%x*} height=${size#*x}

# The frame ranges: names, first and last frames.
names=() firsts=() lasts=()
if [ $resume -eq 1 ]; then
  while read -r name first last; do names+=("$name") firsts+=("$first") lasts+=("$last"); done <"$out/jobs/ranges.txt"
else
  # N ranges of nearly equal length (at most one per frame) unless --chunk gives their length.
  if [ -n "$chunk" ]; then ranges=$(((frames + chunk - 1) / chunk)); else ranges=$((processes < frames ? processes : frames)); fi
  for ((i = 0; i < ranges; i++)); do
    names+=("$(printf 'job-%02d' "$i")")
    if [ -n "$chunk" ]; then
      firsts+=($((i * chunk))) lasts+=($(((i + 1) * chunk < frames ? (i + 1) * chunk - 1 : frames - 1)))
    else
      firsts+=($((i * frames / ranges))) lasts+=($(((i + 1) * frames / ranges - 1)))
    fi
  done
fi
ranges=${#names[@]}
[ "$ranges" -gt 0 ] || fail "$out/jobs/ranges.txt lists no frame range"
longest=0
for ((i = 0; i < ranges; i++)); do ((lasts[i] - firsts[i] + 1 > longest)) && longest=$((lasts[i] - firsts[i] + 1)); done
# More processes than ranges would idle: N is capped, and the summary says so.
asked=$processes capped=""
if [ "$processes" -gt "$ranges" ]; then
  processes=$ranges
  capped="N = $asked capped to $processes, the number of frame ranges ($(plural "$frames" frame))"
  echo "farm-demo: $capped" >&2
fi
if [ "$engine" = slurm ]; then farm_name=$(plural "$processes" task); else farm_name=$(plural "$processes" process); fi

if [ "$engine" = slurm ]; then
  for tool in sbatch squeue scancel scontrol; do
    command -v $tool >/dev/null || fail "--engine slurm needs $tool (Debian: apt-get install slurm-client)"
  done
  # Slurm's clients wait a minute for a configuration file that is not there.
  [ -z "${SLURM_CONF:-}" ] || [ -f "$SLURM_CONF" ] || fail "SLURM_CONF=$SLURM_CONF names no file"
  ping=$(scontrol ping 2>&1) ||
    fail "no Slurm cluster answers (SLURM_CONF=${SLURM_CONF:-unset}; scripts/slurm-local.sh up DIR starts one here): $(head -n 1 <<<"$ping")"
fi

if [ $resume -eq 0 ] && [ -e "$out" ]; then
  [ -f "$record" ] || fail "$out exists and is not a farm demo's output; choose another --out"
  rm -rf "$out" || fail "cannot remove the earlier output $out"
fi

if [ -z "$host" ]; then
  host=$repo/build/farm-host
  echo "farm-demo: building the native target (build/native) and installing the host into build/farm-host"
  (cd "$repo" && cmake --preset native >/dev/null && cmake --build --preset native -j "${JOBS:-$cores}" >/dev/null) ||
    fail "the native build failed (run: cmake --preset native && cmake --build --preset native)"
  rm -rf "$host"
  cmake --install "$repo/build/native" --prefix "$host" >/dev/null || fail "cannot install the host into $host"
fi
[ -x "$host/tolvex-host" ] && [ -d "$host/plugins" ] || fail "$host is no host folder (tolvex-host, plugins/)"

mkdir -p "$out/jobs" "$work" "$out/one" || fail "cannot make $out"
if [ $resume -eq 0 ]; then
  printf 'frames=%s\nsize=%s\nquality=%s\nchunk=%s\neffectors=%s\nprocesses=%s\n' "$frames" "$size" "$quality" "$chunk" \
    "$effectors" "$processes" >"$record" ||
    fail "cannot make $out"
fi
rm -rf "$out/host" "$out/farm.mov" "$out/summary.txt"
cp -a "$host" "$out/host" && rm -rf "$out/host/TOLVEXTemp" || fail "cannot copy the host folder into $out/host"

# jobs/run-job.sh [NAME]: runs jobs/NAME.host (without NAME: job-NN of the Slurm array task NN) from
# the host folder; every node runs it under the same absolute paths.
{
  echo "#!/usr/bin/env bash"
  echo "# Runs jobs/NAME.host (without NAME: job-NN of the Slurm array task NN; NAME ending in -: NAME"
  echo "# followed by the task's NN) from the host folder:"
  echo "# its output in NAME.txt, when it started and ended and where in NAME.ran, its status in NAME.status."
  printf 'out=%q\n' "$out"
  cat <<'SCRIPT'
name=${1:-job-}
[[ $name != *- ]] || name=$name$(printf '%02d' "${SLURM_ARRAY_TASK_ID:?no NAME and no array task}")
start=$(date +%s.%N)
(cd "$out/host" && ./tolvex-host run "$out/jobs/$name.host") >"$out/jobs/$name.txt" 2>&1
status=$?
echo "$start $(date +%s.%N) ${SLURMD_NODENAME:-$(hostname -s)}" >"$out/jobs/$name.ran"
echo "$status" >"$out/jobs/$name.status"
exit "$status"
SCRIPT
} >"$out/jobs/run-job.sh" || fail "cannot write $out/jobs/run-job.sh"
chmod +x "$out/jobs/run-job.sh"

# word TEXT: TEXT as one word of a host script.
word() { printf '"%s"' "${1//\"/\"\"}"; }
# forget NAME...: the results of earlier runs of these host scripts.
forget() { local name; for name; do rm -f "$out/jobs/$name".{txt,ran,status}; done; }
# run_host NAME: runs jobs/NAME.host here.
run_host() { forget "$1"; bash "$out/jobs/run-job.sh" "$1"; }
# ran NAME FIELD: the start (1), end (2) or node (3) of the last run of jobs/NAME.host.
ran() { awk -v f="$2" '{ print $f }' "$out/jobs/$1.ran" 2>/dev/null; }
took() { awk '{ printf "%.3f", $2 - $1 }' "$out/jobs/$1.ran" 2>/dev/null; }
# The effect tasks of --spread-effect: names, first and last frames.
effect_names=() effect_firsts=() effect_lasts=() effect_prefix=effect-
effect_label="\"${effectors//,/\" + \"}\""
# job_failed NAME STATUS [HOW]: says which host run failed, its frames, with the end of its output.
job_failed() {
  local what=$1 i
  for ((i = 0; i < ranges; i++)); do [ "${names[i]}" = "$1" ] && what="$1 (frames ${firsts[i]} to ${lasts[i]})"; done
  for ((i = 0; i < ${#effect_names[@]}; i++)); do
    [ "${effect_names[i]}" = "$1" ] && what="$1 (frames ${effect_firsts[i]} to ${effect_lasts[i]})"
  done
  [ "$1" != resume ] || what="resume (frames ${needed[*]})"
  echo "farm-demo: $what ended with status $2 (jobs/$1.host${3:+, $3}); the end of its output:" >&2
  tail -n 8 "$out/jobs/$1.txt" 2>/dev/null | sed 's/^/  /' >&2
}
# frame_script FIRST LAST [FOLDER]: renders section 0's frames FIRST to LAST (into FOLDER instead
# of the scene's work folder) and expects each one kept.
frame_script() {
  echo "scene open $(word "$out/farm.scene")"
  [ -z "${3:-}" ] || echo "scene section-record 0 folder=$(word "$3/")"
  echo "rendering quality $quality"
  echo "window open"
  echo "answer ok 0=$1 1=$2 2=off"
  echo "press 17"
  echo "expect not-message \"Aborted(TOLVEX)\""
  echo "expect not-message \"error\""
  for ((n = $1; n <= $2; n++)); do echo "expect file $(word "$(printf '%s/QUENBRIXEL_0_%04d.txt' "${3:-$work}" "$n")")"; done
}

# frame_faults DIR STEM FRAME: what keeps the frame from being whole, one fault a line (nothing
# when it is): its header gives the demo's size in its nine lines, then the frame's identity (and
# for an effected frame what made it), and its binaries fit it.
frame_faults() {
  local stem header lines flag ext bytes count=10
  stem=$(printf '%s/QUENBRIXEL_%s_%04d' "$1" "$2" "$3")
  header=$stem.txt
  [ -f "$header" ] || { echo "$header is not whole: no header"; return; }
  mapfile -t lines < <(tr -d '\r' <"$header")
  [[ $2 != Eff* ]] || count=11
  [ ${#lines[@]} -eq $count ] || echo "$header is not whole: a header of ${#lines[@]} lines"
  [[ ${lines[9]:-} =~ ^TOLVEX\ identity\ [0-9a-f]{16}$ ]] || echo "$header is not whole: no identity"
  [ "${lines[0]:-}" = "$width" ] && [ "${lines[1]:-}" = "$height" ] ||
    echo "$header is not whole: a header of ${lines[0]:-?} x ${lines[1]:-?}"
  flag=${lines[2]:-0}
  for ext in z i r; do
    bytes=$((width * height * 4))
    if [ $ext = r ]; then [ "$flag" = 1 ] || continue; bytes=$((width * height * 12)); fi
    [ "$(stat -c %s "$stem.$ext" 2>/dev/null)" = $bytes ] || echo "$header is not whole: .$ext does not have $bytes bytes"
  done
}
broken=0
whole() {
  local faults
  faults=$(frame_faults "$@")
  [ -z "$faults" ] || { sed 's/^/farm-demo: /' <<<"$faults" >&2; broken=1; }
}
# check_script: section 0's "Check kept frames" over the work folder, which prints a line
# "[message] frame F needs rendering: KIND" per frame a rendering now would keep differently.
check_script() {
  echo "scene open $(word "$out/farm.scene")"
  echo "rendering quality $quality"
  echo "window open"
  echo "menu 16 \"Check kept frames\""
}
# check_frames_needing: runs jobs/check.host and fills needing[F] with the check's reason for every
# frame it lists; false when the check did not run through.
declare -A needing=()
check_frames_needing() {
  local frame reason
  needing=()
  check_script >"$out/jobs/check.host"
  run_host check || return 1
  grep -q '^\[box\] ' "$out/jobs/check.txt" || return 1
  while read -r frame reason; do
    needing[$frame]="frame $frame needs rendering: $reason"
  done < <(tr -d '\r' <"$out/jobs/check.txt" | sed -n 's/^\[message\] frame \([0-9]*\) needs rendering: /\1 /p')
  # The box's two lines: the kept frames, and the effected frames against them and the chain.
  tr -d '\r' <"$out/jobs/check.txt" | sed -n '/^\[box\] /{s/^\[box\] //;N;s/^/farm-demo: check: /;s/\n/\nfarm-demo: check: /;p;q}'
}

# effected_needing: "FRAME REASON" for every effected frame that the last check's box says needs
# effecting, from its second line ("... need effecting: 3-4 (missing), 0-2, 5-29 (made by another
# chain)").
effected_needing() {
  tr -d '\r' <"$out/jobs/check.txt" | sed -n 's/.*effected frames up to date; need effecting: //p' | head -n 1 |
    grep -o '[0-9][0-9, -]* ([^)]*)' | while read -r group; do
      local reason=${group#*(} frames=${group%% (*} part first last n
      reason=${reason%)}
      for part in ${frames//,/ }; do
        first=${part%-*} last=${part#*-}
        for ((n = first; n <= last; n++)); do echo "$n effected frame: $reason"; done
      done
    done
}

# effector_lines: each effector of --effectors chosen into its slot, its settings made.
effector_lines() {
  local slot=0 name
  while IFS= read -r name; do
    echo "choose 11 $slot"
    echo "choose 12 $(word "$name")"
    echo "answer yes"
    echo "answer ok"
    echo "press 13"
    slot=$((slot + 1))
  done < <(tr ',' '\n' <<<"$effectors")
}

if [ $resume -eq 0 ]; then
  # The scene: an animation whose section 0 keeps every frame in work/ and makes farm.mov, and whose
  # effector slot 1 holds "Depth fog" with its settings; every process opens the same scene file.
  cat >"$out/jobs/make.host" <<HOST
scene new farm frames=$frames rate=$rate size=${width}x$height real-color=on
scene section-record 0 folder=$(word "$work/") movie=$(word "$out/farm.mov")
window open
$(effector_lines)
answer ok 0=1 7=$frames 12=$rate
menu 22 0
scene save $(word "$out/farm.scene")
HOST
  run_host make || { job_failed make $?; exit 1; }
  for ((i = 0; i < ranges; i++)); do
    echo "${names[i]} ${firsts[i]} ${lasts[i]}"
    frame_script "${firsts[i]}" "${lasts[i]}" >"$out/jobs/${names[i]}.host"
  done >"$out/jobs/ranges.txt"
fi

if [ "$engine" = xargs ] && [ "$processes" -gt "$cores" ]; then
  echo "farm-demo: warning: $processes processes on $cores cores (nproc): the speed-up is bounded by the cores" >&2
fi

# One process renders every frame into its own fresh folder (a resumed run keeps it when whole).
one_whole=0
if [ $resume -eq 1 ] && [ -f "$out/jobs/one.ran" ]; then
  one_whole=1
  for ((n = 0; n < frames; n++)); do [ -z "$(frame_faults "$out/one" 0 $n)" ] || { one_whole=0; break; }; done
fi
if [ $one_whole -eq 0 ]; then
  rm -rf "$out/one" && mkdir -p "$out/one" || fail "cannot make $out/one"
  frame_script 0 $((frames - 1)) "$out/one" >"$out/jobs/one.host"
  echo "farm-demo: one process renders frames 0 to $((frames - 1))"
  run_host one || { job_failed one $?; exit 1; }
fi
one_seconds=$(took one)

# effect_script FIRST LAST: section 0's effector pass over frames FIRST to LAST ("Effectoring
# specified frame only"), each effected frame expected; movie_script: the movie made from the
# effected frames ("Make effectored movie file").
effect_script() {
  echo "scene open $(word "$out/farm.scene")"
  echo "window open"
  echo "answer ok 0=0 1=$1 2=$2 4=off"
  echo "press 20"
  echo "expect not-message \"Aborted(TOLVEX)\""
  echo "expect not-message \"error\""
  for ((n = $1; n <= $2; n++)); do echo "expect file $(word "$(printf '%s/QUENBRIXEL_Eff0_%04d.txt' "$work" "$n")")"; done
}
movie_script() {
  echo "scene open $(word "$out/farm.scene")"
  echo "window open"
  echo "answer ok 0=2 3=off 4=off"
  echo "press 20"
  echo "expect not-message \"Aborted(TOLVEX)\""
  echo "expect not-message \"error\""
  echo "expect file $(word "$out/farm.mov")"
}
# With --spread-effect one process also runs the pass over the single process's frames into
# one.mov: the farm's effected frames and movie are compared with it (a resumed run keeps it).
one_effect_seconds=""
if [ $spread -eq 1 ]; then
  one_effected=$one_whole
  [ -f "$out/one.mov" ] || one_effected=0
  for ((n = 0; n < frames && one_effected; n++)); do [ -z "$(frame_faults "$out/one" Eff0 $n)" ] || one_effected=0; done
  if [ $one_effected -eq 0 ]; then
    {
      echo "scene open $(word "$out/farm.scene")"
      echo "scene section-record 0 folder=$(word "$out/one/") movie=$(word "$out/one.mov")"
      echo "window open"
      echo "answer ok 0=1 3=off 4=off"
      echo "press 20"
      echo "expect not-message \"Aborted(TOLVEX)\""
      echo "expect not-message \"error\""
      echo "expect file $(word "$out/one.mov")"
    } >"$out/jobs/one-effect.host"
    echo "farm-demo: one process runs $effect_label over the single process's frames"
    run_host one-effect || { job_failed one-effect $?; exit 1; }
  fi
  one_effect_seconds=$(took one-effect)
fi

# The ranges to render: all of them, or when resuming those with a frame that "Check kept frames"
# lists; that check also sees what the whole-frame check cannot (another real-colour flag or scene,
# a camera moved). A frame the check passes though it is not whole loses its header, so that the
# check lists it as missing and it is rendered again.
todo=() needed=()
if [ $resume -eq 1 ]; then
  check_frames_needing || { job_failed check "$(cat "$out/jobs/check.status" 2>/dev/null)" "\"Check kept frames\""; exit 1; }
  declare -A faults=()
  unlisted=0
  for ((n = 0; n < frames; n++)); do
    faults[$n]=$(frame_faults "$work" 0 $n | head -n 1)
    [ -n "${faults[$n]}" ] && [ -z "${needing[$n]:-}" ] || continue
    echo "farm-demo: ${faults[$n]}, which \"Check kept frames\" passes: its header is removed, so that it is rendered again" >&2
    rm -f "$(printf '%s/QUENBRIXEL_0_%04d.txt' "$work" $n)" || fail "cannot remove the header of frame $n"
    unlisted=1
  done
  if [ $unlisted -eq 1 ]; then
    check_frames_needing || { job_failed check "$(cat "$out/jobs/check.status" 2>/dev/null)" "\"Check kept frames\""; exit 1; }
  fi
  for ((n = 0; n < frames; n++)); do [ -z "${needing[$n]:-}" ] || needed+=("$n"); done
  # An effected frame whose header is there but not as this version writes it loses its header too,
  # so that the effector pass takes it as missing; the pass finds the rest of what needs effecting.
  for ((n = 0; n < frames; n++)); do
    fault=$(frame_faults "$work" Eff0 $n | grep -E ': (a header of [0-9]+ lines|no identity)$' | head -n 1)
    [ -n "$fault" ] || continue
    echo "farm-demo: $fault: its header is removed, so that the effector pass makes it again" >&2
    rm -f "$(printf '%s/QUENBRIXEL_Eff0_%04d.txt' "$work" $n)" || fail "cannot remove the header of effected frame $n"
  done
fi
for ((i = 0; i < ranges; i++)); do
  if [ $resume -eq 0 ]; then todo+=("$i"); continue; fi
  reason=""
  for ((n = firsts[i]; n <= lasts[i]; n++)); do
    [ -z "${needing[$n]:-}" ] || { reason="${needing[$n]}${faults[$n]:+; ${faults[$n]}}"; break; }
  done
  [ -n "$reason" ] || continue
  echo "farm-demo: ${names[i]} (frames ${firsts[i]} to ${lasts[i]}) is rendered again: $reason" >&2
  todo+=("$i")
done
[ ${#todo[@]} -gt 0 ] || echo "farm-demo: every frame range is whole; only the effector pass runs, over the frames that need it"
todo_names=()
if [ $resume -eq 1 ]; then
  # One process renders exactly the frames the check lists: the render dialog's "Frames that need
  # rendering" takes every such frame of the section, whatever its range.
  if [ ${#needed[@]} -gt 0 ]; then
    todo_names=(resume)
    needed_text="the $(plural ${#needed[@]} frame) that need rendering"
    [ ${#needed[@]} -gt 1 ] || needed_text="the 1 frame that needs rendering"
    {
      check_script
      echo "answer ok 3=on"
      echo "press 17"
      echo "expect not-message \"Aborted(TOLVEX)\""
      echo "expect not-message \"error\""
      for n in "${needed[@]}"; do echo "expect file $(word "$(printf '%s/QUENBRIXEL_0_%04d.txt' "$work" "$n")")"; done
    } >"$out/jobs/resume.host"
  fi
else
  for i in "${todo[@]}"; do todo_names+=("${names[i]}"); done
fi
forget "${todo_names[@]}" effect

# The effector pass: over all kept frames, or when resuming over the frames that need it
# ("Effectoring frames that need it": each is named with its reason in the host's message output),
# the movie made of all frames.
action=1 pass_frames="all frames"
[ $resume -eq 0 ] || { action=4 pass_frames="the frames that need it"; }
# The spread effector pass: one task per range; when resuming, one per run of frames whose
# effected frame is missing or damaged or whose kept frame is rendered again.
if [ $spread -eq 1 ]; then
  if [ $resume -eq 0 ]; then
    for ((i = 0; i < ranges; i++)); do
      effect_names+=("effect-${names[i]#job-}") effect_firsts+=("${firsts[i]}") effect_lasts+=("${lasts[i]}")
    done
  else
    effect_prefix=effect-again-
    # The frames rendered again, and those whose effected frame "Check kept frames" finds needing
    # effecting (its box's second line: missing, damaged, made from another kept frame, by another
    # chain or with other settings).
    declare -A again=()
    for n in "${needed[@]}"; do again[$n]="its kept frame is rendered again"; done
    while read -r n reason; do
      [ -n "${again[$n]:-}" ] || again[$n]=$reason
    done < <(effected_needing)
    for ((n = 0; n < frames; n++)); do
      [ -n "${again[$n]:-}" ] || continue
      first=$n
      while ((n + 1 < frames)) && [ -n "${again[$((n + 1))]:-}" ]; do n=$((n + 1)); done
      effect_names+=("$(printf 'effect-again-%02d' ${#effect_names[@]})") effect_firsts+=("$first") effect_lasts+=("$n")
      span="frames $first to $n"
      [ "$first" -ne "$n" ] || span="frame $n"
      echo "farm-demo: $span effected again: frame $first: ${again[$first]}" >&2
    done
    [ ${#effect_names[@]} -gt 0 ] || echo "farm-demo: every effected frame is whole; only the movie is made"
  fi
  for ((i = 0; i < ${#effect_names[@]}; i++)); do
    effect_script "${effect_firsts[i]}" "${effect_lasts[i]}" >"$out/jobs/${effect_names[i]}.host"
  done
  movie_script >"$out/jobs/movie.host"
  forget "${effect_names[@]}" movie
fi
movie_name=effect
[ $spread -eq 0 ] || movie_name=movie

# The effector pass in one process.
cat >"$out/jobs/effect.host" <<HOST
scene open $(word "$out/farm.scene")
window open
answer ok 0=$action 3=off 4=off
press 20
expect not-message "Aborted(TOLVEX)"
expect not-message "error"
expect file $(word "$out/farm.mov")
HOST

# check_frames FAILED: every kept frame whole and the single process's, byte for byte (the headers
# differ by their time); FAILED is 1 when a range's run already failed.
check_frames() {
  local n
  for ((n = 0; n < frames; n++)); do whole "$work" 0 $n; whole "$out/one" 0 $n; done
  [ $broken -eq 0 ] || fail "not every frame was rendered whole; see $out/jobs/; the work folder is kept: rerun with --resume"
  [ "$1" -eq 0 ] || fail "a frame range failed, though its frames are whole; see $out/jobs/"
  same_as_one 0 "the single process's"
}
# same_as_one PATTERN_SECTION WHAT: every frame's binaries in work/ (QUENBRIXEL_<PATTERN_SECTION>_N)
# byte for byte the single process's.
same_as_one() {
  local n ext stem
  for ((n = 0; n < frames; n++)); do
    for ext in z i r; do
      stem=$(printf 'QUENBRIXEL_%s_%04d.%s' "$1" $n $ext)
      cmp -s "$work/$stem" "$out/one/$stem" || fail "work/$stem differs from $2"
    done
  done
}

what="${#todo[@]} of $ranges frame ranges"
[ $resume -eq 1 ] || what="$(plural "$ranges" "frame range") of up to $(plural "$longest" frame)"
start=$(now)
if [ "$engine" = xargs ]; then
  # The farm: N processes at a time, one range each, all into work/.
  if [ $resume -eq 1 ]; then
    [ ${#needed[@]} -eq 0 ] || echo "farm-demo: one process renders $needed_text ($what)"
  else
    echo "farm-demo: $farm_name render $what"
  fi
  printf '%s\n' "${todo_names[@]}" | grep . | xargs -r -P "$processes" -n 1 bash "$out/jobs/run-job.sh"
  failed=0
  for name in "${todo_names[@]}"; do
    status=$(cat "$out/jobs/$name.status" 2>/dev/null || echo "none")
    [ "$status" = 0 ] || { job_failed "$name" "$status"; failed=1; }
  done
  check_frames $failed
  if [ $spread -eq 1 ]; then
    # The effect tasks N at a time, then the movie of the effected frames.
    if [ ${#effect_names[@]} -gt 0 ]; then
      echo "farm-demo: $(plural ${#effect_names[@]} "effect task") run $effect_label over their frames, $processes at a time"
      printf '%s\n' "${effect_names[@]}" | xargs -r -P "$processes" -n 1 bash "$out/jobs/run-job.sh"
    fi
    failed=0
    for name in "${effect_names[@]}"; do
      status=$(cat "$out/jobs/$name.status" 2>/dev/null || echo "none")
      [ "$status" = 0 ] || { job_failed "$name" "$status"; failed=1; }
    done
    [ $failed -eq 0 ] || fail "an effect task failed; the work folder is kept: rerun with --resume"
    echo "farm-demo: one process makes the movie from the effected frames"
    run_host movie || { job_failed movie $?; exit 1; }
  else
    echo "farm-demo: one process runs $effect_label over $pass_frames into the movie"
    run_host effect || { job_failed effect $?; exit 1; }
  fi
  engine_line="xargs -P $processes on this machine"
else
  # The farm: an array job, one task per range, N at a time; the movie job after all of them.
  submitted=()
  trap '[ ${#submitted[@]} -eq 0 ] || scancel --quiet "${submitted[@]}" 2>/dev/null' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  batch=(sbatch --parsable --kill-on-invalid-dep=no --chdir="$out")
  movie_after=() at_a_time="" array=""
  if [ ${#todo[@]} -gt 0 ]; then
    # The indices as Slurm writes them: 0-3, or 1,4-5 when resuming.
    indices=$(printf '%s\n' "${todo[@]}" | awk '
      function put() { out = out (out == "" ? "" : ",") (first == last ? first : first "-" last) }
      NR == 1 { first = last = $1; next }
      $1 == last + 1 { last = $1; next }
      { put(); first = last = $1 }
      END { put(); print out }')
    [ ${#todo[@]} -le "$processes" ] || { indices+="%$processes"; at_a_time=", $processes at a time"; }
    task_job=()
    # When resuming, one task renders the frames that need rendering.
    [ $resume -eq 0 ] || { indices=0 at_a_time="" task_job=(resume); }
    array=$("${batch[@]}" --job-name=farm-render --array="$indices" --output="$out/jobs/slurm-%A_%a.txt" \
      "$out/jobs/run-job.sh" "${task_job[@]}") || fail "sbatch refused the array job"
    array=${array%%;*}
    submitted+=("$array")
    movie_after=(--dependency=afterok:"$array")
    if [ $resume -eq 1 ]; then
      echo "farm-demo: array job $array: one task renders $needed_text ($what)"
    else
      echo "farm-demo: array job $array: $what, one task each$at_a_time"
    fi
  fi
  effect_array="" effect_at_a_time=""
  if [ $spread -eq 1 ] && [ ${#effect_names[@]} -gt 0 ]; then
    # The effect tasks, an array job after the render's, N at a time.
    indices="0-$((${#effect_names[@]} - 1))"
    [ ${#effect_names[@]} -le "$processes" ] || { indices+="%$processes"; effect_at_a_time=", $processes at a time"; }
    effect_array=$("${batch[@]}" "${movie_after[@]}" --job-name=farm-effect --array="$indices" \
      --output="$out/jobs/slurm-%A_%a.txt" "$out/jobs/run-job.sh" "$effect_prefix") || fail "sbatch refused the effect array job"
    effect_array=${effect_array%%;*}
    submitted+=("$effect_array")
    movie_after=(--dependency=afterok:"$effect_array")
    echo "farm-demo: effect array job $effect_array: $(plural ${#effect_names[@]} "effect task") run $effect_label over their frames$effect_at_a_time${array:+, after the array}"
  fi
  movie=$("${batch[@]}" "${movie_after[@]}" --job-name=farm-movie --output="$out/jobs/slurm-%j.txt" \
    "$out/jobs/run-job.sh" "$movie_name") || fail "sbatch refused the movie job"
  movie=${movie%%;*}
  submitted+=("$movie")
  if [ $spread -eq 1 ]; then
    echo "farm-demo: movie job $movie: one process makes the movie from the effected frames${effect_array:+, after the effect tasks}"
  else
    echo "farm-demo: movie job $movie: one process runs $effect_label over $pass_frames into the movie${array:+, after the array}"
  fi
  # tasks: "TASK STATE NODE" of every task of the array job; effect_tasks: the same of the effect
  # array job.
  tasks() { [ -z "${array:-}" ] || squeue -h --states=all -r -j "$array" -o '%K %T %N' 2>/dev/null; }
  effect_tasks() { [ -z "${effect_array:-}" ] || squeue -h --states=all -r -j "$effect_array" -o '%K %T %N' 2>/dev/null; }
  # states: "STATE COUNT, " for each state of the tasks, with the nodes of those that run or end
  # there ("RUNNING 2 on n1 n2, "), so that a node that stops answering is named while the farm waits.
  states() {
    sort -k2,2 -k3,3 | awk '
      { if (!($2 in count)) order[++kinds] = $2
        count[$2]++
        if ($2 ~ /^(RUNNING|COMPLETING|CONFIGURING|SUSPENDED|SIGNALING|STAGE_OUT)$/ && $3 != "" && !(($2, $3) in seen)) {
          seen[$2, $3] = 1
          on[$2] = on[$2] " " $3
        } }
      END { for (i = 1; i <= kinds; i++) printf "%s %d%s, ", order[i], count[order[i]], on[order[i]] != "" ? " on" on[order[i]] : "" }'
  }
  unfinished='$2 ~ /^(PENDING|RUNNING|CONFIGURING|COMPLETING|SUSPENDED|REQUEUED|RESIZING|SIGNALING|STAGE_OUT)$/'
  shown="" never=0 unknown=0
  while :; do
    state="" reason="" node=""
    read -r state reason node < <(squeue -h --states=all -j "$movie" -o '%T %r %N' 2>/dev/null)
    case "${state:-}" in
      COMPLETED) break ;;
      PENDING | CANCELLED) [ "${reason:-}" = DependencyNeverSatisfied ] && { never=1; break; } ;;&
      PENDING | RUNNING | CONFIGURING | COMPLETING | SUSPENDED | REQUEUED | RESIZING | SIGNALING | STAGE_OUT) ;;
      CANCELLED) fail "the movie job $movie was cancelled" ;;
      "") [ $((unknown += 1)) -lt 20 ] || fail "the cluster does not answer for the movie job $movie" ;;
      *) job_failed "$movie_name" "$(cat "$out/jobs/$movie_name.status" 2>/dev/null || echo none)" "movie job $movie, $state"; exit 1 ;;
    esac
    # A failed task leaves the effect tasks after it waiting for ever.
    if [ -n "$effect_array" ] &&
      squeue -h --states=all -r -j "$effect_array" -o '%T %r' 2>/dev/null | grep -qx 'PENDING DependencyNeverSatisfied'; then
      never=1
      break
    fi
    [ -z "$state" ] || unknown=0
    now_shown="tasks: $(tasks | states)${effect_array:+effect tasks: $(effect_tasks | states)}movie job ${state:-?}${reason:+ ($reason)}${node:+ on $node}"
    [ "$now_shown" = "$shown" ] || echo "farm-demo: $now_shown"
    shown=$now_shown
    sleep 0.5
  done
  if [ $never -eq 1 ]; then
    # A task failed: the movie job would wait for ever. It is cancelled, and once the other tasks
    # ended, every failed task is named.
    scancel --quiet "$movie" 2>/dev/null
    # Effect tasks that can no longer start are cancelled too.
    [ -z "$effect_array" ] || ! effect_tasks | grep -q ' PENDING' || scancel --quiet --state=PENDING "$effect_array" 2>/dev/null
    while { tasks; effect_tasks; } | awk "$unfinished" | grep -q .; do
      sleep 0.5
    done
    while read -r task state node; do
      [ "$state" = COMPLETED ] && continue
      name=$(printf 'job-%02d' "$task")
      [ $resume -eq 0 ] || name=resume
      job_failed "$name" "$(cat "$out/jobs/$name.status" 2>/dev/null || echo none)" "array task ${array}_$task, $state${node:+ on $node}"
    done < <(tasks | sort -n)
    while read -r task state node; do
      name=$effect_prefix$(printf '%02d' "$task")
      # Not failed: done, or cancelled before it ran.
      [ "$state" = COMPLETED ] || { [ "$state" = CANCELLED ] && [ ! -f "$out/jobs/$name.status" ]; } && continue
      job_failed "$name" "$(cat "$out/jobs/$name.status" 2>/dev/null || echo none)" "effect array task ${effect_array}_$task, $state${node:+ on $node}"
    done < <(effect_tasks | sort -n)
    echo "farm-demo: the movie job $movie never ran (DependencyNeverSatisfied): cancelled" >&2
  fi
  check_frames $never
  nodes=$(for name in "${todo_names[@]}"; do ran "$name" 3; done | sort -u | tr '\n' ' ')
  engine_line="slurm"
  [ -z "${array:-}" ] || engine_line+=", array job $array: $(plural ${#todo_names[@]} task)$at_a_time on ${nodes% }"
  if [ -n "$effect_array" ]; then
    nodes=$(for name in "${effect_names[@]}"; do ran "$name" 3; done | sort -u | tr '\n' ' ')
    engine_line+="; effect array job $effect_array: $(plural ${#effect_names[@]} task)$effect_at_a_time on ${nodes% }"
  fi
  engine_line+="; movie job $movie on $(ran "$movie_name" 3)"
fi
# The render's wall time: from the start to the end of the last range.
farm_seconds=$(for name in "${todo_names[@]}"; do ran "$name" 2; done |
  awk -v s="$start" 'BEGIN { e = s } $1 > e { e = $1 } END { printf "%.3f", e - s }')
if [ $spread -eq 1 ]; then
  # The spread pass's wall time: from the first effect task's start to the movie's end.
  effect_seconds=$(for name in "${effect_names[@]}" movie; do echo "$(ran "$name" 1) $(ran movie 2)"; done |
    awk 'NR == 1 || $1 < s { s = $1 } { e = $2 } END { printf "%.3f", e - s }')
else
  effect_seconds=$(took effect)
  # The frames the pass effected again, each with its reason, as it named them.
  effected_again=$(tr -d '\r' <"$out/jobs/effect.txt" 2>/dev/null | sed -n 's/^\[message\] \(frame [0-9]* needs effecting: .*\)/\1/p')
  [ $resume -eq 0 ] || [ -z "$effected_again" ] || sed 's/^/farm-demo: effector pass: /' <<<"$effected_again"
fi
effected_count=0
[ -z "${effected_again:-}" ] || effected_count=$(wc -l <<<"$effected_again")
for ((n = 0; n < frames; n++)); do whole "$work" Eff0 $n; done
[ $broken -eq 0 ] || fail "the effector pass did not leave every frame whole"
# Every effected frame was made from the kept frame beside it.
for ((n = 0; n < frames; n++)); do
  kept=$(printf '%s/QUENBRIXEL_0_%04d.txt' "$work" $n) effected=$(printf '%s/QUENBRIXEL_Eff0_%04d.txt' "$work" $n)
  identity=$(tr -d '\r' <"$kept" | sed -n 's/^TOLVEX identity \([0-9a-f]\{16\}\)$/\1/p')
  made_from=$(tr -d '\r' <"$effected" | sed -n 's/^TOLVEX made-from \([0-9a-f]\{16\}\) .*/\1/p')
  [ -n "$identity" ] && [ "$made_from" = "$identity" ] || fail "$effected was not made from $kept"
done
if [ $spread -eq 1 ]; then
  # The spread pass gives one process's bytes.
  same_as_one Eff0 "the single process's effected frame"
  cmp -s "$out/farm.mov" "$out/one.mov" || fail "farm.mov differs from the single process's movie one.mov"
fi
left=$(cd "$work" && ls -A | grep '\.tmp$')
[ -z "$left" ] || fail "temporaries left in the work folder: $left"
if command -v ffprobe >/dev/null; then
  movie_frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$out/farm.mov")
  [ "$movie_frames" = "$frames" ] || fail "the movie has \"$movie_frames\" frames, expected $frames"
  movie_frames="$movie_frames frames"
else
  movie_frames="frames not counted: no ffprobe"
fi
rm -rf "$out/one" "$out/one.mov"

{
  echo "farm: $frames frames at $width x $height, quality $quality, $farm_name"
  echo "engine: $engine_line"
  awk -v one="$one_seconds" -v farm="$farm_seconds" -v f="$frames" -v p="$processes" -v name="$farm_name" \
    -v resumed="$([ $resume -eq 1 ] && echo "$what")" 'BEGIN {
    printf "one process:   %.1f s (%.2f s/frame)\n", one, one / f
    up = farm > 0 ? one / farm : 0
    if (resumed != "")
      printf "%s:   %.1f s wall (render of %s, resumed), no speed-up measured\n", name, farm, resumed
    else
      printf "%s:   %.1f s wall (render), speed-up %.2f x (%.2f x N)\n", name, farm, up, up / p
  }'
  if [ $spread -eq 1 ]; then
    awk -v s="$effect_seconds" -v one="$one_effect_seconds" -v k="$(plural ${#effect_names[@]} "effect task")" -v m="$out/farm.mov ($movie_frames)" \
      -v resumed="$resume" 'BEGIN {
      if (resumed == 1 || s <= 0)
        printf "effector pass: %.1f s wall in %s and the movie job, one process %.1f s, movie %s\n", s, k, one, m
      else
        printf "effector pass: %.1f s wall in %s and the movie job, one process %.1f s, speed-up %.2f x, movie %s\n", s, k, one, one / s, m
    }'
  else
    over=""
    [ $resume -eq 0 ] || over=" over the $(plural "$effected_count" frame) that needed it"
    awk -v s="$effect_seconds" -v over="$over" -v m="$out/farm.mov ($movie_frames)" \
      'BEGIN { printf "effector pass: %.1f s%s, movie %s\n", s, over, m }'
  fi
  echo "frames: all $frames whole in $work/, the same bytes as the single process's"
  [ $spread -eq 0 ] || echo "effected frames and movie: the same bytes as the single process's pass"
  [ -z "$capped" ] || echo "note: $capped"
  [ "$engine" != xargs ] || [ "$processes" -le "$cores" ] || echo "warning: $processes processes on $cores cores (nproc)"
} | tee "$out/summary.txt"
