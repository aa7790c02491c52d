#!/usr/bin/env bash
# Second run with the kept settings naming $APP/outs (no final separator): section 1 takes it as
# its own folder, the defaults make it the default work folder; render, load, sv, copy, the camera
# restore and exe all work in $APP/outs/, and a scene without records shows the default folder.
# That folder stays the scene's own: another scene without records renders into the base folder.
set -euo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
app=$(target_path "$(cd "$APP" && pwd)")
outs="${app}${sep}outs"
settings=$APP/tolvex-host.settings
grep -qx 'item 22 1 1' "$settings" || { echo "FAIL: the defaults do not specify a work folder" >&2; exit 1; }
sed -i "s|^item 24 4 .*|item 24 4 ${outs//\\/\\\\}|" "$settings"
grep -qxF "item 24 4 $outs" "$settings" || { echo "FAIL: the kept folder was not typed in" >&2; exit 1; }
mkdir "$APP/outs"

cat >"$APP/second.host" <<'HOST'
scene new kept frames=3 size=40x30
window open
# Section 1 specifies a folder and a movie file of its own: the kept folder and the movie file a
# new record names.
answer ok 21=on 18=on
menu 31 0
echo "marker: section 1"
show control 32
show control 33
press 26
expect file $APP/outs/QUENBRIXEL_1_0000.i bytes=4800
press 28
expect not-box "The rendering of this scene is not done yet."
# Another scene without records: section 1 shows the folder and movie it now uses.
scene new other frames=3 size=40x30
notify scene-changed
echo "marker: other scene"
show control 32
show control 33
# The defaults make the kept folder the default work folder of every section.
answer ok
menu 9 0
echo "marker: defaults"
show control 10
show control 23
press 17
expect file $APP/outs/QUENBRIXEL_0_0000.i bytes=4800
expect no-file $APP/TOLVEXTemp/QUENBRIXEL_0_0000.txt
press 19
expect not-box "The rendering of this scene is not done yet."
answer ok 0=1 1=0
press 45
expect file $APP/outs/QUENBRIXEL_3_0000.i bytes=4800
answer yes
menu 34 "Copy from section 0"
expect file $APP/outs/QUENBRIXEL_2_0000.shdcmr
answer yes
menu 16 "Restore Camera"
expect box "May I restore camera setting at rendering?"
choose 12 "Depth fog"
answer yes
answer ok
press 13
press 20
expect file $APP/outs/QUENBRIXEL_Eff0_0000.i bytes=4800
expect not-message "error"
# The kept folder is now this scene's default work folder: a scene without records works in the
# base work folder, asks nothing about this scene's frames and leaves them; this scene, opened
# again, finds its folder and frames.
scene save $APP/other.scene
scene new beta frames=3 size=20x15
notify scene-changed
echo "marker: beta"
show control 10
press 17
expect not-box "is rendered in"
expect file $APP/TOLVEXTemp/QUENBRIXEL_0_0000.i bytes=1200
expect file $APP/outs/QUENBRIXEL_0_0000.i bytes=4800
scene open $APP/other.scene
notify scene-changed
echo "marker: other again"
show control 10
press 19
expect not-box "The rendering of this scene is not done yet."
HOST
out=$APP/second.txt
status=0
run_host "$APP/second.host" "$out" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: second run ended with $status" >&2; exit 1; }
is() { [ "$1" = "$2" ] || { echo "FAIL: $3 is \"$1\", not \"$2\"" >&2; fail=1; }; }
is "$(shown "$out" "section 1" 33 help)" "work folder $outs$sep  " "the help of section 1's folder"
is "$(shown "$out" "section 1" 33 label)" "$(folder_caption "$outs$sep")" "the caption of section 1's folder"
is "$(shown "$out" "section 1" 32 label)" QUENBRIXEL_Eff1.mov "the movie section 1 names"
is "$(shown "$out" "other scene" 33 label)" "use default folder" "section 1's folder in a scene without records"
is "$(shown "$out" "other scene" 32 help)" "FULL PATH $app${sep}TOLVEXTemp${sep}QUENBRIXEL_1_0000.mov  " "section 1's movie in a scene without records"
is "$(shown "$out" defaults 10 help)" "default work folder for new scene $outs$sep  " "the default folder's help"
is "$(shown "$out" defaults 23 help)" "FULL PATH $outs${sep}QUENBRIXEL_0_0000.mov  " "section 0's movie in the default folder"
is "$(shown "$out" beta 10 help)" "default work folder for new scene $app${sep}TOLVEXTemp$sep  " "the default folder of a scene without records"
is "$(shown "$out" "other again" 10 help)" "default work folder for new scene $outs$sep  " "the default folder of the scene opened again"
# Nothing landed in the parent folder under the folder's name.
stray=$(cd "$APP" && ls | grep '^outsQUENBRIXEL' || true)
[ -z "$stray" ] || { echo "FAIL: files in the parent folder: $stray" >&2; fail=1; }
exit $fail
