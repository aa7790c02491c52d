#!/usr/bin/env bash
# One host run over the table below: each row enters a start frame (end -1: that frame alone) in
# the render ("render", button 17) or the effector ("exe", button 20, "Effectoring specified frame
# only") dialog of a 3-frame animation; the row's frame is kept anew and no file names the start
# as entered.
set -euo pipefail
. "$(dirname "$0")/check-lib.sh"
dir='$APP/TOLVEXTemp'
#      dialog  start  kept frame
rows=("render  99     2"
      "render  3      2"
      "render  -7     0"
      "render  1      1"
      "exe     99     2"
      "exe     3      2"
      "exe     -7     0"
      "exe     1      1")
{
  echo 'scene open $APP/clamp.scene'
  echo 'window open'
  for row in "${rows[@]}"; do
    read -r dialog start kept <<<"$row"
    if [ "$dialog" = render ]; then stem=QUENBRIXEL_0; press=17; items="0=$start 1=-1"
    else stem=QUENBRIXEL_Eff0; press=20; items="0=0 1=$start 2=-1"; fi
    kept_name=$(printf '%s_%04d' "$stem" "$kept")
    entered_name=$(printf '%s_%04d' "$stem" "$start")
    echo "echo \"row: $dialog start $start\""
    echo "delete $dir/$kept_name.txt"
    echo "answer ok $items"
    echo "press $press"
    echo "expect file $dir/$kept_name.txt"
    [ "$kept_name" = "$entered_name" ] || echo "expect no-file $dir/$entered_name.txt"
  done
} >"$APP/rows.host"
status=0
run_host "$APP/rows.host" "$APP/rows.txt" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the rows' run ended with $status (a start frame not clamped?)" >&2; exit 1; }
# Nothing anywhere names a frame outside 0 to 2.
if ls "$APP/TOLVEXTemp" | grep -E 'QUENBRIXEL_(Eff)?0_(-|0099|0003)'; then
  echo "FAIL: a file names a start frame as entered" >&2
  exit 1
fi
exit 0
