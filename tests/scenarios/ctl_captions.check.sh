#!/usr/bin/env bash
# The captions, kinds, values and help texts of all 69 controls of an English host without other
# plug-ins, against the layout's table; the picture shows each of them with its caption.
set -euo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
base="$(target_path "$(cd "$APP" && pwd)")${sep}TOLVEXTemp${sep}"
caption=$(folder_caption "$base")
expected() {
  echo '1|popup|Custum Attr|Execute set custum attribute to selected shape'
  for b in 2 3 4 5 6; do echo "$b|button|--------|"; done
  echo '7|button|@|Change window size'
  echo '8|button|reset|Reset condition for non-executable rendering'
  echo '9|button|Default Action|Default setting for picture or animation-mode.'
  echo "10|button|$caption|default work folder for new scene $base  "
  echo '11|popup|1|'
  echo '12|popup|none|Execute set custum attribute to selected shape'
  echo '13|button|Effector Setting|Change Fennel Coat effector setting'
  echo '14|static|Movie File Name for save|You can entry save file name. Final still picture or animation file is over-writen to this file.'
  echo '15|static|work folder|You can entry work folder. Pre-effect and post-effect pictures are saved in this folder.'
  for s in 0 1 2 3 4 5; do
    b=$((16 + 9 * s))
    echo "$b|button|$s.|"
    echo "$((b + 1))|button|render|Execute rendering."
    echo "$((b + 2))|button|sv|Keep redering result(RGB and Z value)"
    echo "$((b + 3))|button|load|Reload redering result(RGB and Z value) to image window"
    echo "$((b + 4))|button|exe|Execute effectors"
    echo "$((b + 5))|button|disp|Display effected result on rendering image"
    echo "$((b + 6))|button|Action|Setting for still picture or animation-mode."
    echo "$((b + 7))|button|QUENBRIXEL_${s}_0000.mov|FULL PATH ${base}QUENBRIXEL_${s}_0000.mov  "
    echo "$((b + 8))|button|use default folder|use default work folder"
  done
}
actual() {
  awk '$1 == "control" && $2 ~ /^[0-9]+$/ {
         id = $2; kind = $3; label = $0; sub(/^[^"]*"/, "", label); sub(/" value .*/, "", label)
         getline; help = $0; sub(/^  help "/, "", help); sub(/"$/, "", help)
         print id "|" kind "|" label "|" help }' "$OUTPUT"
}
if ! diff <(expected) <(actual) >&2; then echo "FAIL: controls differ from the layout (< expected, > shown)" >&2; fail=1; fi
# Every control's value is 0 and the menus are those of the layout.
[ "$(grep -c '^control [0-9]* [a-z]* label ".*" value 0 rect' "$OUTPUT")" -eq 69 ] || { echo "FAIL: values" >&2; fail=1; }
[ "$(grep -cxF '  menu "set Default setting|set Warning Options"' "$OUTPUT")" -eq 7 ] || { echo "FAIL: settings menus" >&2; fail=1; }
for s in 0 1 2 3 4 5; do
  items="Restore Camera|---"
  for n in 0 1 2 3 4 5; do [ $n -eq $s ] || items="$items|Copy from section $n"; done
  for n in 0 1 2 3 4 5; do [ $n -eq $s ] || items="$items|Compare with section $n"; done
  items="$items|Check kept frames"
  grep -qxF "  menu \"$items\"" "$OUTPUT" || { echo "FAIL: menu of section $s" >&2; fail=1; }
done
grep -qxF '  items "1|2|3|4|5|6|7|8|9|10"' "$OUTPUT" || { echo "FAIL: slot popup" >&2; fail=1; }
# The picture: 422 x 179, every control drawn with its caption (the folder and movie captions too).
svg=$APP/window.svg
grep -q '<svg xmlns="http://www.w3.org/2000/svg" width="422" height="179"' "$svg" || { echo "FAIL: picture size" >&2; fail=1; }
[ "$(grep -o 'data-id="[0-9]*"' "$svg" | sort -u | wc -l)" -eq 69 ] || { echo "FAIL: the picture does not show 69 controls" >&2; fail=1; }
for text in "Custum Attr" "--------" reset "Default Action" "Effector Setting" "Movie File Name for save" "work folder" \
  render sv load exe disp Action "use default folder" "QUENBRIXEL_5_0000.mov" "5."; do
  grep -qF ">$text<" "$svg" || { echo "FAIL: the picture lacks \"$text\"" >&2; fail=1; }
done
exit $fail
