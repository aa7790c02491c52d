#!/usr/bin/env bash
# Several host processes on one work folder at the same time: every frame ends whole and from one
# writer, the fifth host's effector run makes a movie of all frames, no temporary stays behind.
set -uo pipefail
fail=0
dir=$APP/TOLVEXTemp
host=./tolvex-host; [ "$TARGET" = win32 ] && host=./tolvex-host.exe
f() { printf '%s/QUENBRIXEL_%s_%04d%s\n' "$dir" "$1" "$2" "$3"; }

# run_hosts NAME...: runs $APP/NAME.host in one host process each, all at once.
run_hosts() {
  local pids=() name script
  for name in "$@"; do
    script=$APP/$name.host
    [ "$TARGET" = win32 ] && script="Z:${script//\//\\}"
    (cd "$APP" && $HOST_RUN "$host" run "$script" >"$APP/$name.txt" 2>&1) &
    pids+=($!)
  done
  local k=0
  for name in "$@"; do
    wait "${pids[$k]}" || { echo "FAIL: $name ended with $?" >&2; cat "$APP/$name.txt" >&2; fail=1; }
    k=$((k + 1))
  done
}
# whole SECTION FRAME WIDTH HEIGHT: a header of that size (the nine lines and the frame's identity,
# an effected frame's also what made it) and binaries that fit it.
whole() {
  local header lines=10
  header=$(f "$1" "$2" .txt)
  case $1 in Eff*) lines=11 ;; esac
  [ -f "$header" ] || { echo "FAIL: section $1 frame $2 has no header" >&2; fail=1; return; }
  [ "$(tr -d '\r' <"$header" | wc -l)" -eq $lines ] || { echo "FAIL: section $1 frame $2: header of $(wc -l <"$header") lines" >&2; fail=1; }
  for ext in .z .i; do
    [ "$(stat -c %s "$(f "$1" "$2" $ext)" 2>/dev/null)" = $(($3 * $4 * 4)) ] ||
      { echo "FAIL: section $1 frame $2: $ext does not fit $3 x $4" >&2; fail=1; }
  done
}

# Four renderers, two frames each, into section 0.
for k in 0 1 2 3; do
  cat >"$APP/render$k.host" <<HOST
scene open \$APP/farm.scene
window open
answer ok 0=$((2 * k)) 1=$((2 * k + 1))
press 17
expect not-message "error"
HOST
done
run_hosts render0 render1 render2 render3
for n in 0 1 2 3 4 5 6 7; do whole 0 $n 80 60; done

# The fifth effects all frames into the section's movie.
cat >"$APP/effect.host" <<'HOST'
scene open $APP/farm.scene
window open
answer ok 0=1
press 20
expect not-message "Aborted(TOLVEX)"
expect not-message "error"
HOST
run_hosts effect
for n in 0 1 2 3 4 5 6 7; do whole Eff0 $n 80 60; done
movie=$(f 0 0 .mov)
info=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$movie") ||
  { echo "FAIL: ffprobe cannot read the movie" >&2; fail=1; }
[ "$info" = 8 ] || { echo "FAIL: the movie has \"$info\" frames, expected 8" >&2; fail=1; }

# Two writers of the same frames (section 3): one at 80 x 60, one at 40 x 30 with antialiasing.
cat >"$APP/keep_a.host" <<'HOST'
scene open $APP/farm.scene
window open
answer ok 2=on
press 44
HOST
cat >"$APP/keep_b.host" <<'HOST'
scene open $APP/farm.scene
rendering size 40x30
rendering quality 3
window open
answer ok 2=on
press 44
HOST
run_hosts keep_a keep_b
for n in 0 1 2 3 4 5 6 7; do
  width=$(head -n 1 "$(f 3 $n .txt)" 2>/dev/null | tr -d '\r')
  case "$width" in
    80) whole 3 $n 80 60; ref=1 ;;
    40) whole 3 $n 40 30; ref=2 ;;
    *) echo "FAIL: section 3 frame $n: width \"$width\"" >&2; fail=1; continue ;;
  esac
  for ext in .z .i; do
    cmp -s "$(f 3 $n $ext)" "$(f $ref $n $ext)" || { echo "FAIL: section 3 frame $n $ext is not the writer's whose header it has" >&2; fail=1; }
  done
done

left=$(cd "$dir" && ls -AR | grep '\.tmp' || true)
[ -z "$left" ] || { echo "FAIL: temporaries left: $left" >&2; fail=1; }
# One lock file for the whole folder, none per frame, and no commit note left.
locks=$(cd "$dir" && ls -A | grep -E '\.lock$|\.commit$' || true)
[ "$locks" = "QUENBRIXEL_TOLVEX.lock" ] || { echo "FAIL: lock files: $locks" >&2; fail=1; }
exit $fail
