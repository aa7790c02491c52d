#!/usr/bin/env bash
# The whole run's movie is kept beside it (its temporary name without ".tmp", so that no cleaning
# of temporaries takes it) when the movie cannot be replaced: a box
# names both paths, the run answers -1 (the show button's help is not refreshed, as it is after a
# run that answered 0), and the movie's place is left as it was.
set -uo pipefail
. "$(dirname "$SCENARIO")/check-lib.sh"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
temp=$APP/TOLVEXTemp
movie=$temp/QUENBRIXEL_0_0000.mov
frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
# refreshes OUTPUT: the refresh counts of control 21 that `show control 21` printed, in order.
refreshes() { grep -o '^control 21 .* refreshed [0-9]*' "$1" | grep -o '[0-9]*$' | tr '\n' ' '; }

[ "$(frames "$movie")" = 3 ] || bad "the first run made no movie of 3 frames"
set -- $(refreshes "$OUTPUT")
[ $# -eq 2 ] && [ "$2" -gt "$1" ] || bad "the first run did not refresh the show button: $*"

cat >"$APP/again.host" <<'HOST'
scene open $APP/held.scene
window open
show control 21
answer ok 0=1
press 20
show control 21
HOST

# again CASE: the second run, whose movie cannot take the movie's place.
again() {
  rm -f "$temp"/QUENBRIXEL_0_0000.p*.mov
  run_host "$APP/again.host" "$APP/$1.txt" || bad "$1: the host ended with $?"
  aside=$temp/$(cd "$temp" && ls | grep -E '^QUENBRIXEL_0_0000\.p[0-9]+r[0-9a-f]{8}\.mov$' | head -n 1)
  local line="[box] The new movie was written to $(target_path "$aside") because $(target_path "$movie") could not be replaced."
  [ "$(grep -cxF "$line" "$APP/$1.txt")" -eq 1 ] || bad "$1: no box \"$line\""
  grep -q 'Cannot create movie file' "$APP/$1.txt" && bad "$1: the movie was reported as not made"
  [ "$(frames "$aside")" = 3 ] || bad "$1: the new movie of 3 frames is not kept under $aside"
  set -- $(refreshes "$APP/$1.txt")
  [ $# -eq 2 ] && [ "$2" -eq "$1" ] || bad "a run whose movie was kept aside answered 0 (the show button was refreshed: $*)"
}

if [ "$TARGET" = win32 ]; then
  # The movie open in a second process that shares neither its deletion nor its replacement.
  cp "$movie" "$APP/earlier.mov"
  ready=$APP/hold.ready stop=$APP/hold.stop
  $HOST_RUN "$BUILD/tests/hold_open.exe" "$(target_path "$movie")" "$(target_path "$ready")" "$(target_path "$stop")" &
  holder=$!
  for _ in $(seq 600); do [ -e "$ready" ] || ! kill -0 $holder 2>/dev/null && break; sleep 0.1; done
  if [ -e "$ready" ]; then
    again held-open
  else
    bad "the movie could not be held open"
  fi
  touch "$stop"
  wait $holder || bad "the holder ended with $?"
  cmp -s "$movie" "$APP/earlier.mov" || bad "held-open: the earlier movie changed"
fi

# A folder in the movie's place.
rm -f "$movie"
mkdir "$movie"
again folder
[ -d "$movie" ] || bad "folder: the folder in the movie's place is gone"
exit $fail
