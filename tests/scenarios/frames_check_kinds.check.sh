#!/usr/bin/env bash
# Each step's lines of the host's message output, boxes and questions, exactly; the scene at the
# last frame walked and the image window as it was before a check.
set -uo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }

# step MARKER NEXT-MARKER LINE...: the step's lines are exactly these.
step() {
  local marker=$1 next=$2
  shift 2
  local want got
  want=$(printf '%s\n' "$@")
  got=$(told_between "$marker" "$next")
  [ "$got" = "$want" ] || bad "$marker:"$'\n'"$(diff <(printf '%s\n' "$want") <(printf '%s\n' "$got"))"
}

step "up to date" "missing and damaged" \
  '[box] 6 of 6 frames up to date'
step "missing and damaged" "rendered again" \
  '[message] frame 1 needs rendering: missing' \
  '[message] frame 2 needs rendering: missing' \
  '[message] frame 4 needs rendering: damaged (QUENBRIXEL_0_0004.i)' \
  '[message] frame 5 needs rendering: damaged (QUENBRIXEL_0_0005.z)' \
  '[box] 2 of 6 frames up to date; need rendering: 1-2 (missing), 4-5 (damaged)'
step "rendered again" "other size" \
  '[message] Already execute at other scene.' \
  '[box] 6 of 6 frames up to date'
step "other size" "real colour" \
  '[message] frame 3 needs rendering: other size (8 x 6, now 16 x 12)' \
  '[box] 5 of 6 frames up to date; need rendering: 3 (other size)'
step "real colour" "camera moved over two frames" \
  '[message] frame 1 needs rendering: other real-colour flag (without real colour, now with)' \
  '[message] frame 2 needs rendering: other real-colour flag (without real colour, now with)' \
  '[box] 4 of 6 frames up to date; need rendering: 1-2 (other real-colour flag)'
step "camera moved over two frames" "camera moved" \
  '[message] frame 2 needs rendering: camera moved' \
  '[message] frame 3 needs rendering: camera moved' \
  '[box] 4 of 6 frames up to date; need rendering: 2-3 (camera moved)'
# Rendering all six frames again asks about the camera once.
step "camera moved" "other scene" \
  '[message] frame 0 needs rendering: camera moved' \
  '[message] frame 1 needs rendering: camera moved' \
  '[message] frame 2 needs rendering: camera moved' \
  '[message] frame 3 needs rendering: camera moved' \
  '[message] frame 4 needs rendering: camera moved' \
  '[message] frame 5 needs rendering: camera moved' \
  '[box] 0 of 6 frames up to date; need rendering: 0-5 (camera moved)' \
  '[ask] Differ now camera setting to it at previous rendering. Do you contnue?' \
  '[box] 6 of 6 frames up to date'
step "other scene" "end" \
  '[ask] This section 0 is rendered in (anim). May I continue?' \
  '[message] frame 4 needs rendering: other scene (other)' \
  '[message] frame 5 needs rendering: other scene (other)' \
  '[box] 4 of 6 frames up to date; need rendering: 4-5 (other scene)'

# The checks leave the scene at the last frame whose camera they read (5; then 3, as frames 4 and 5
# are damaged), as a rendering leaves it at its last frame, and the image window as it was.
[ "$(grep '^scene "anim" ' "$OUTPUT" | cut -d' ' -f3-6 | tr '\n' ' ')" = "modified frame 5 of modified frame 3 of " ] ||
  bad "a check left the scene at another frame"
cmp -s "$APP/before.png" "$APP/after.png" || bad "a check changed the image window"
grep -q 'Aborted' "$OUTPUT" && bad "a command was aborted"
exit $fail
