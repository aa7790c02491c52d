#!/usr/bin/env bash
# A render farm on one machine, with nothing but the reference host and an ordinary job runner:
# N host processes started by `xargs -P N` each render a frame range of one scene into one shared
# work folder, then one process runs "Depth fog" over all frames into the movie. The same frames
# are first rendered by a single process, so the summary gives the speed-up measured in this run.
#
#   scripts/farm-demo.sh [--frames F] [--size WxH] [--quality Q] [--chunk K] [--out DIR] [--host DIR] N
#
# Without --host it builds the native target and installs a private host folder (build/farm-host).
# DIR (farm-out/ by default) receives:
#   host/           a copy of the host folder, which every process runs from
#   farm.scene      the scene every process opens; its section 0 names work/ and farm.mov
#   work/           the shared work folder: every kept and effected frame
#   one/            the single process's work folder, removed once the farm's frames matched it
#   jobs/           every host script that ran (make, one, job-NN, effect) and its output (.txt)
#   farm.mov        the movie of the effector pass
#   summary.txt     the summary printed at the end
# Only a folder an earlier farm demo made is replaced. Exit status: 0 when every process succeeded
# and every frame and the movie are whole, 1 when not, 2 for a bad command line.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: scripts/farm-demo.sh [--frames F] [--size WxH] [--quality 1-8] [--chunk K] [--out DIR] [--host DIR] N" >&2
  exit 2
}
whole_number() { [[ $1 =~ ^[1-9][0-9]*$ ]]; }

frames=30 size=320x240 quality=8 chunk="" out=$repo/farm-out host="" processes=""
while [ $# -gt 0 ]; do
  case "$1" in
    --frames | --size | --quality | --chunk | --out | --host)
      [ $# -ge 2 ] || usage
      case "$1" in
        --frames) frames=$2 ;; --size) size=$2 ;; --quality) quality=$2 ;;
        --chunk) chunk=$2 ;; --out) out=$2 ;; --host) host=$2 ;;
      esac
      shift 2 ;;
    -*) usage ;;
    *) [ -z "$processes" ] || usage; processes=$1; shift ;;
  esac
done
whole_number "$processes" && whole_number "$frames" || usage
[[ $size =~ ^([1-9][0-9]*)x([1-9][0-9]*)$ ]] || usage
width=${BASH_REMATCH[1]} height=${BASH_REMATCH[2]}
[[ $quality =~ ^[1-8]$ ]] || usage
# One job per process unless told otherwise; smaller jobs let xargs even out slow frames.
[ -n "$chunk" ] || chunk=$(((frames + processes - 1) / processes))
whole_number "$chunk" || usage
[ -n "$out" ] || usage
rate=24
cores=$(nproc)
[ "$processes" -eq 1 ] && farm_name="1 process" || farm_name="$processes processes"

fail() { echo "farm-demo: $*" >&2; exit 1; }
now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

mkdir -p "$(dirname "$out")" && out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
if [ -e "$out" ]; then
  [ -f "$out/.farm-demo" ] || fail "$out exists and is not a farm demo's output; choose another --out"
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

mkdir -p "$out/jobs" "$out/work" "$out/one" && touch "$out/.farm-demo" || fail "cannot make $out"
cp -a "$host" "$out/host" && rm -rf "$out/host/TOLVEXTemp" || fail "cannot copy the host folder into $out/host"
work=$out/work

# word TEXT: TEXT as one word of a host script.
word() { printf '"%s"' "${1//\"/\"\"}"; }
# run_host NAME: runs jobs/NAME.host; its output goes to jobs/NAME.txt.
run_host() {
  (cd "$out/host" && ./tolvex-host run "$out/jobs/$1.host") >"$out/jobs/$1.txt" 2>&1
}
# job_failed NAME STATUS: says which host run failed, with the end of its output.
job_failed() {
  echo "farm-demo: $1 ended with status $2 (jobs/$1.host); the end of its output:" >&2
  tail -n 8 "$out/jobs/$1.txt" | sed 's/^/  /' >&2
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

# The scene: an animation whose section 0 keeps every frame in work/ and makes farm.mov, and whose
# effector slot 1 holds "Depth fog" with its settings; every process opens the same scene file.
cat >"$out/jobs/make.host" <<HOST
scene new farm frames=$frames rate=$rate size=${width}x$height real-color=on
scene section-record 0 folder=$(word "$work/") movie=$(word "$out/farm.mov")
window open
choose 12 "Depth fog"
answer yes
answer ok
press 13
answer ok 0=1 7=$frames 12=$rate
menu 22 0
scene save $(word "$out/farm.scene")
HOST
run_host make || { job_failed make $?; exit 1; }

if [ "$processes" -gt "$cores" ]; then
  echo "farm-demo: warning: $processes processes on $cores cores (nproc): the speed-up is bounded by the cores" >&2
fi

# One process renders every frame into its own fresh folder.
frame_script 0 $((frames - 1)) "$out/one" >"$out/jobs/one.host"
echo "farm-demo: one process renders frames 0 to $((frames - 1))"
start=$(now)
run_host one || { job_failed one $?; exit 1; }
one_seconds=$(seconds "$start" "$(now)")

# The farm: one job per frame range, N at a time, all into work/.
jobs=()
for ((first = 0; first < frames; first += chunk)); do
  name=$(printf 'job-%02d' ${#jobs[@]})
  last=$((first + chunk - 1 < frames - 1 ? first + chunk - 1 : frames - 1))
  frame_script $first $last >"$out/jobs/$name.host"
  jobs+=("$name")
done
echo "farm-demo: $farm_name render ${#jobs[@]} frame ranges of up to $chunk frames"
start=$(now)
printf '%s\n' "${jobs[@]}" | xargs -P "$processes" -I '{}' bash -c \
  'cd "$1/host" && ./tolvex-host run "$1/jobs/$2.host" >"$1/jobs/$2.txt" 2>&1; echo $? >"$1/jobs/$2.status"' _ "$out" '{}'
farm_seconds=$(seconds "$start" "$(now)")
failed=0
for name in "${jobs[@]}"; do
  status=$(cat "$out/jobs/$name.status" 2>/dev/null || echo "none")
  [ "$status" = 0 ] || { job_failed "$name" "$status"; failed=1; }
done

# whole DIR STEM FRAME: the frame's nine-line header gives the demo's size, and its binaries fit it.
broken=0
not_whole() { echo "farm-demo: $1 is not whole: $2" >&2; broken=1; }
whole() {
  local stem header lines flag ext bytes
  stem=$(printf '%s/QUENBRIXEL_%s_%04d' "$1" "$2" "$3")
  header=$stem.txt
  [ -f "$header" ] || { not_whole "$header" "no header"; return; }
  mapfile -t lines < <(tr -d '\r' <"$header")
  [ ${#lines[@]} -eq 9 ] || not_whole "$header" "a header of ${#lines[@]} lines"
  [ "${lines[0]:-}" = "$width" ] && [ "${lines[1]:-}" = "$height" ] ||
    not_whole "$header" "a header of ${lines[0]:-?} x ${lines[1]:-?}"
  flag=${lines[2]:-0}
  for ext in z i r; do
    bytes=$((width * height * 4))
    if [ $ext = r ]; then [ "$flag" = 1 ] || continue; bytes=$((width * height * 12)); fi
    [ "$(stat -c %s "$stem.$ext" 2>/dev/null)" = $bytes ] || not_whole "$header" ".$ext does not have $bytes bytes"
  done
}
for ((n = 0; n < frames; n++)); do whole "$work" 0 $n; whole "$out/one" 0 $n; done
[ $failed -eq 0 ] && [ $broken -eq 0 ] || fail "not every frame was rendered whole; see $out/jobs/"

# The farm's frames are the single process's, byte for byte (the headers differ by their time).
for ((n = 0; n < frames; n++)); do
  for ext in z i r; do
    stem=$(printf 'QUENBRIXEL_0_%04d.%s' $n $ext)
    cmp -s "$work/$stem" "$out/one/$stem" || fail "work/$stem differs from the single process's"
  done
done

# One process runs the effector over all kept frames into the section's movie.
cat >"$out/jobs/effect.host" <<HOST
scene open $(word "$out/farm.scene")
window open
answer ok 0=1 3=off 4=off
press 20
expect not-message "Aborted(TOLVEX)"
expect not-message "error"
expect file $(word "$out/farm.mov")
HOST
echo "farm-demo: one process runs \"Depth fog\" over all frames into the movie"
start=$(now)
run_host effect || { job_failed effect $?; exit 1; }
effect_seconds=$(seconds "$start" "$(now)")
for ((n = 0; n < frames; n++)); do whole "$work" Eff0 $n; done
[ $broken -eq 0 ] || fail "the effector pass did not leave every frame whole"
left=$(cd "$work" && ls -A | grep '\.tmp$')
[ -z "$left" ] || fail "temporaries left in the work folder: $left"
if command -v ffprobe >/dev/null; then
  movie_frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$out/farm.mov")
  [ "$movie_frames" = "$frames" ] || fail "the movie has \"$movie_frames\" frames, expected $frames"
  movie_frames="$movie_frames frames"
else
  movie_frames="frames not counted: no ffprobe"
fi
rm -rf "$out/one"

{
  echo "farm: $frames frames at $width x $height, quality $quality, $farm_name"
  awk -v one="$one_seconds" -v farm="$farm_seconds" -v f="$frames" -v p="$processes" -v name="$farm_name" 'BEGIN {
    printf "one process:   %.1f s (%.2f s/frame)\n", one, one / f
    up = farm > 0 ? one / farm : 0
    printf "%s:   %.1f s wall (render), speed-up %.2f x (%.2f x N)\n", name, farm, up, up / p
  }'
  awk -v s="$effect_seconds" -v m="$out/farm.mov ($movie_frames)" 'BEGIN { printf "effector pass: %.1f s, movie %s\n", s, m }'
  echo "frames: all $frames whole in $work/, the same bytes as the single process's"
  [ "$processes" -le "$cores" ] || echo "warning: $processes processes on $cores cores (nproc)"
} | tee "$out/summary.txt"
