#!/usr/bin/env bash
# New hosts open the saved scene with another camera on frame 2, so that the image window is
# empty: "load" of frame 4, "disp" of frame 1 and the effector run's frame check for frame 3 each
# make the host render a fitting image with the chain. The own effector keeps nothing of those
# renderings: every kept and effected file stays byte for byte and untouched, except the effected
# frame 3 that the run writes, and no file is added.
set -euo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
dir=$APP/TOLVEXTemp
old='2001-02-03 04:05:06'
touch -d "$old" "$dir"/*
# The host folder of the takes (made by the first one, empty between them) is no kept file.
listing() { (cd "$dir" && ls | grep -vx 'QUENBRIXEL_TOLVEX\.host' | LC_ALL=C sort); }
before=$(listing)
sums=$(cd "$dir" && sha256sum $(listing | grep -v '^QUENBRIXEL_Eff0_0003'))
# reopened NAME COMMAND...: one new host on the saved scene runs the commands (one a line).
reopened() {
  local name=$1 script=$APP/$1.host; shift
  { printf '%s\n' 'scene open $APP/reopened.scene' 'camera position 7 3 -9' 'frame 2' 'trace on' 'window open'
    printf '%s\n' "$@"; } >"$script"
  run_host "$script" "$APP/$name.txt" || { echo "FAIL: the $name host ended with $?" >&2; fail=1; }
  # The host rendered with the chain (Depth fog traces its begin), and nothing went wrong.
  grep -q 'DepthFog: effector_apply frame 2' "$APP/$name.txt" || { echo "FAIL: $name rendered no fitting image" >&2; fail=1; }
  ! grep -q 'saving error\|Aborted' "$APP/$name.txt" || { echo "FAIL: $name reported an error" >&2; fail=1; }
}
reopened load 'answer ok 1=4' 'press 19'
reopened disp 'answer ok 1=1' 'press 21'
reopened exe 'answer ok 0=0 1=3' 'press 20' 'expect file $APP/TOLVEXTemp/QUENBRIXEL_Eff0_0003.i bytes=4800'

[ -z "$(ls -A "$dir/QUENBRIXEL_TOLVEX.host" 2>/dev/null)" ] || { echo "FAIL: the host folder holds files" >&2; fail=1; }
[ "$(listing)" = "$before" ] || { echo "FAIL: files were added or removed:" >&2; diff <(echo "$before") <(listing) >&2; fail=1; }
(cd "$dir" && printf '%s\n' "$sums" | sha256sum --quiet -c) || { echo "FAIL: kept files changed" >&2; fail=1; }
for file in "$dir"/*; do
  case "$file" in */QUENBRIXEL_Eff0_0003* | */QUENBRIXEL_TOLVEX.host) continue ;; esac
  [ "$(stat -c %Y "$file")" -eq "$(date -d "$old" +%s)" ] || { echo "FAIL: $(basename "$file") was rewritten" >&2; fail=1; }
done
exit $fail
