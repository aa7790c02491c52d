#!/usr/bin/env bash
# The script is the README's example as it stands there, and its window picture was written.
set -uo pipefail
fail=0
readme=$(dirname "$0")/../../README.md
example=$(sed -n '/^    scene new castle /,/^    snapshot window /p' "$readme" | sed 's/^    //')
script=$(grep -v '^#' "$SCENARIO")
[ -n "$example" ] && [ "$example" = "$script" ] ||
  { echo "FAIL: the README's example differs from $SCENARIO:"; diff <(echo "$example") <(echo "$script"); fail=1; } >&2
grep -q '<svg' "$APP/window.svg" 2>/dev/null || { echo "FAIL: no window picture $APP/window.svg" >&2; fail=1; }
exit $fail
