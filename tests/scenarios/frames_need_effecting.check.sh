#!/usr/bin/env bash
# Each case starts from the frames the scenario left, in further hosts on its saved scene: a host
# makes the change and runs "Effectoring frames that need it" (and saves the scene), the effected
# frames are put aside, and a second host runs "Effectoring all frames and make movie file" with
# the same chain: both must have made the same bytes. The first host's lines name exactly the
# frames it redid, with their reasons.
set -uo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
dir=$APP/TOLVEXTemp
cp -a "$dir" "$APP/baseline"

# run NAME SCENE [VAR=VALUE ...] -- COMMAND...: a new host on $APP/SCENE runs the commands; its
# output is $APP/NAME.txt.
run() {
  local name=$1 scene=$2 script=$APP/$1.host env=()
  shift 2
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  { echo "scene open \$APP/$scene"; echo 'window open'; printf '%s\n' "$@"; echo 'echo "marker: end"'; } >"$script"
  run_host "$script" "$APP/$name.txt" "${env[@]}" || bad "the $name host ended with $?"
  grep -q '^marker: end' "$APP/$name.txt" || bad "the $name host did not reach the end"
  grep -q 'Aborted' "$APP/$name.txt" && bad "$name aborted"
}
# redone NAME LINE...: the lines of the pass over the frames that need it in $APP/NAME.txt.
redone() {
  local name=$1 want got
  shift
  want=$(printf '%s\n' "$@")
  got=$(tr -d '\r' <"$APP/$name.txt" | grep '^\[message\] frame [0-9]* needs effecting: ')
  [ "$got" = "$want" ] || bad "$name: the pass over the frames that need it said:"$'\n'"$got"$'\n'"instead of:"$'\n'"$want"
}
# as_all_frames NAME SECTION: the effected frames the NAME host left are byte for byte those that
# "Effectoring all frames and make movie file" makes on the scene it saved ($APP/NAME.scene).
as_all_frames() {
  local name=$1 section=$2 f ext file
  rm -rf "$APP/$name-needing" && mkdir "$APP/$name-needing"
  cp "$dir"/QUENBRIXEL_Eff${section}_* "$APP/$name-needing/"
  run "$name-all" "$name.scene" -- 'answer ok 0="Effectoring all frames and make movie file"' "press $((20 + 9 * section))" \
    'answer ok 0="Effectoring frames that need it"' "press $((20 + 9 * section))"
  for f in 0 1 2 3; do
    for ext in z i r; do
      file=$(printf 'QUENBRIXEL_Eff%d_%04d.%s' "$section" $f $ext)
      cmp -s "$APP/$name-needing/$file" "$dir/$file" ||
        bad "$name: $file is not what \"Effectoring all frames\" makes with the chain of now"
    done
  done
  # Then nothing needs effecting.
  grep -qxF '[box] 4 of 4 effected frames up to date' <(tr -d '\r' <"$APP/$name-all.txt") ||
    bad "$name: after \"Effectoring all frames\" not every effected frame is up to date"
}
# from_baseline: the work folder as the scenario left it.
from_baseline() { rm -rf "$dir" && cp -a "$APP/baseline" "$dir"; }
needing='answer ok 0="Effectoring frames that need it"'

# The chain changed: slot 1 becomes Glow, and effected frames 1 and 2 are missing.
from_baseline
run chain ident.scene -- 'choose 12 "Glow"' 'answer yes' 'answer ok' 'press 13' \
  'delete $APP/TOLVEXTemp/QUENBRIXEL_Eff0_0001.txt' 'delete $APP/TOLVEXTemp/QUENBRIXEL_Eff0_0002.txt' \
  "$needing" 'press 20' 'scene save $APP/chain.scene'
as_all_frames chain 0
redone chain '[message] frame 0 needs effecting: made by another chain' '[message] frame 1 needs effecting: missing' \
  '[message] frame 2 needs effecting: missing' '[message] frame 3 needs effecting: made by another chain'
grep -qxF '[box] 0 of 4 effected frames up to date; need effecting: 1-2 (missing), 0, 3 (made by another chain)' \
  <(tr -d '\r' <"$APP/chain.txt") || bad "chain: no summary of the frames that need effecting"

# The fog's density changed.
from_baseline
run settings ident.scene -- 'answer ok 0=0.2' 'press 13' "$needing" 'press 20' 'scene save $APP/settings.scene'
as_all_frames settings 0
redone settings '[message] frame 0 needs effecting: made with other settings' \
  '[message] frame 1 needs effecting: made with other settings' '[message] frame 2 needs effecting: made with other settings' \
  '[message] frame 3 needs effecting: made with other settings'

# "Copy from section 0" into section 1, whose own frames were effected, while section 0 has none:
# section 1 keeps no effected frame of its own, and every frame is effected from the copied one.
from_baseline
run copy ident.scene -- 'delete $APP/TOLVEXTemp/QUENBRIXEL_Eff0_0000.txt' 'delete $APP/TOLVEXTemp/QUENBRIXEL_Eff0_0001.txt' \
  'delete $APP/TOLVEXTemp/QUENBRIXEL_Eff0_0002.txt' 'delete $APP/TOLVEXTemp/QUENBRIXEL_Eff0_0003.txt' \
  'answer yes' 'menu 25 "Copy from section 0"' "$needing" 'press 29' 'scene save $APP/copy.scene'
as_all_frames copy 1
redone copy '[message] frame 0 needs effecting: missing' '[message] frame 1 needs effecting: missing' \
  '[message] frame 2 needs effecting: missing' '[message] frame 3 needs effecting: missing'

# Rendered and effected under TZ=UTC, then frames 1 and 2 rendered again from a moved camera under
# TZ=America/New_York, whose local time is hours behind.
from_baseline
run zone-utc ident.scene TZ=UTC -- 'answer ok 2=on' 'press 17' 'answer ok 0="Effectoring all frames and make movie file"' \
  'press 20' 'scene save $APP/zone-utc.scene'
run zone zone-utc.scene TZ=America/New_York -- 'camera position 1 2 8' 'answer yes' 'answer ok 0=1 1=2 2=off' 'press 17' \
  "$needing" 'press 20' 'scene save $APP/zone.scene'
as_all_frames zone 0
redone zone '[message] frame 1 needs effecting: made from another kept frame' \
  '[message] frame 2 needs effecting: made from another kept frame'

# Kept frame 1 replaced while a pass over all frames shows it: at that update, "sv" puts section
# 1's frame 1 (another camera) in its place; the pass goes on with the frame it read.
from_baseline
run race ident.scene -- 'answer ok 0="Effectoring all frames and make movie file"' \
  'answer ok 0="Save from Source Section to Dest. frame " 1=1 2=1 3=1' 'at-update 3 press 18' 'press 20' \
  "$needing" 'press 20' 'scene save $APP/race.scene'
cmp -s "$APP/baseline/QUENBRIXEL_1_0001.i" "$dir/QUENBRIXEL_0_0001.i" || bad "race: kept frame 1 was not replaced by section 1's"
as_all_frames race 0
redone race '[message] frame 1 needs effecting: made from another kept frame'
exit $fail
