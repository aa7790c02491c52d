#!/usr/bin/env bash
# The kept header holds the offset as the six decimals that caused the question before.
set -euo pipefail
fail=0
grep -q -- '-0\.123000' "$APP/TOLVEXTemp/QUENBRIXEL_0_0000.txt" ||
  { echo "FAIL: the header does not keep the camera offset as -0.123000" >&2; fail=1; }
exit $fail
