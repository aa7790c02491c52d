#!/usr/bin/env bash
# The command's lines as docs/host-scripts.md gives them, seconds aside.
set -uo pipefail
source "$(dirname "$0")/check-lib.sh"
movie=$(target_path "$APP/TOLVEXTemp/QUENBRIXEL_0_0000.mov")
expected="[progress] rendering frame 1 of 4
[progress] rendering frame 2 of 4
[progress] rendering frame 3 of 4
[progress] press 17 \"render\": 3 frames rendered in S s; no movie
[progress] rendering frame 0 of 4
[progress] press 17 \"render\": 1 frame rendered in S s; no movie
[progress] effecting frame 0 of 4
[progress] effecting frame 1 of 4
[progress] effecting frame 2 of 4
[progress] effecting frame 3 of 4
[progress] press 20 \"exe\": 4 frames effected in S s; movie $movie (4 frames)
[progress] press 20 \"exe\": no frame rendered or effected in S s; movie $movie (4 frames)"
found=$(grep '^\[progress\] ' "$OUTPUT" | sed -E 's/ in [0-9]+\.[0-9]{2} s/ in S s/')
[ "$found" = "$expected" ] || { echo "FAIL: the progress lines differ:"; diff <(echo "$expected") <(echo "$found"); exit 1; }
