# The scene survived its file, the picture is a PNG, and the text lines came out in order.
set -eu
grep -q '^scene "basics scene" .* frame 2 of 4 camera position 0 3 9 target 0 0.5 0 fov 40$' "$OUTPUT"
[ "$(grep -c '^scene "basics scene"' "$OUTPUT")" -eq 2 ]
grep -q '^rendering size 48x32 keep-z on real-color on chain ' "$OUTPUT"
head -c 8 "$APP/out/frame2.png" | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a'
[ "$(grep -n 'host basics: start' "$OUTPUT" | cut -d: -f1)" -lt "$(grep -n 'host basics: done' "$OUTPUT" | cut -d: -f1)" ]
