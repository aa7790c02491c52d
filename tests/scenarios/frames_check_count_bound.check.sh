#!/usr/bin/env bash
# Each of the three walks was refused once with its box, and none wrote a line per frame.
set -uo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
box='[box] The section'"'"'s record gives 2000000000 frames, more than 1000000: its frames are not checked'
for part in check:render render:exe exe:end; do
  text=$(between "${part%:*}" "${part#*:}")
  [ "$(grep -cxF "$box" <<<"$text")" -eq 1 ] || bad "the ${part%:*} walk was not refused once with its box"
  grep -q '^\[message\] frame [0-9]* needs rendering' <<<"$text" && bad "the ${part%:*} walk wrote frame lines"
done
[ -e "$APP/TOLVEXTemp/QUENBRIXEL_0_0000.txt" ] && bad "a refused walk rendered a frame"
exit $fail
