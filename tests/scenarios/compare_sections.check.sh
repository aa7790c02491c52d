#!/usr/bin/env bash
# The comparison pictures rebuilt from the result files, the difference lines, the movies' frame
# counts, and the files the comparisons left.
set -uo pipefail
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
temp=$APP/TOLVEXTemp
between() { sed -n "/^marker: $1\$/,/^marker: $2\$/p" "$OUTPUT"; }

# Each picture against the one made here from the two sides' image files (frame, picture kind,
# wipe percent, factor); each difference line against the counts made here.
python3 - "$temp" "$APP" "$OUTPUT" <<'PY' || fail=1
import re, struct, sys, zlib
temp, app, output = sys.argv[1:4]
W, H = 32, 24
def png(path):
    data = open(path, 'rb').read()
    pos, idat, size = 8, b'', None
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR': size = struct.unpack('>II', body[:8])
        if kind == b'IDAT': idat += body
        pos += 12 + n
    raw, w = zlib.decompress(idat), size[0]
    rows = [raw[y * (4 * w + 1) + 1:(y + 1) * (4 * w + 1)] for y in range(size[1])]
    return size, [tuple(r[i:i + 4]) for r in rows for i in range(0, 4 * w, 4)]
def pixels(name):
    d = open(f'{temp}/{name}', 'rb').read()
    return [tuple(d[i:i + 4]) for i in range(0, len(d), 4)]
failed = False
def check(what, ok):
    global failed
    if not ok:
        print(f'FAIL: {what}', file=sys.stderr)
        failed = True
def expected(kind, a, b, percent=50, factor=1):
    out = []
    for i, (p, q) in enumerate(zip(a, b)):
        x = i % W
        if kind == 'difference':
            out.append(tuple(min(255, abs(p[c] - q[c]) * factor) for c in range(3)) + (255,))
        elif kind == 'side':
            out.append(p if x < W // 2 else (255, 255, 255, 255) if x == W // 2 else q)
        else:
            out.append(p if x < W * percent // 100 else q)
    return out
text = open(output, encoding='utf-8').read()
for file, frame, kind, percent, factor in [('side.png', 1, 'side', 50, 1), ('wipe.png', 0, 'wipe', 25, 1),
                                           ('difference.png', 3, 'difference', 50, 4)]:
    a, b = pixels(f'QUENBRIXEL_0_{frame:04d}.i'), pixels(f'QUENBRIXEL_Eff1_{frame:04d}.i')
    size, shown = png(f'{app}/{file}')
    check(f'{file} is {size}, not 32 x 24', size == (W, H))
    check(f'{file} is not the {kind} picture of frame {frame}', shown == expected(kind, a, b, percent, factor))
    differing = sum(1 for p, q in zip(a, b) if p[:3] != q[:3])
    largest = max(abs(p[c] - q[c]) for p, q in zip(a, b) for c in range(3))
    check(f'frame {frame} differs in no pixel: the sides are alike', differing > 0)
    line = f'[message] frame {frame}: {differing} of {W * H} pixels differ, largest difference {largest}'
    check(f'no line "{line}"', line in text.splitlines())
sys.exit(1 if failed else 0)
PY

lines() { printf '%s\n' "$1" | grep -o '^\[message\] frame [0-9]*:' | tr -dc '0-9\n' | tr '\n' ' '; }
[ "$(lines "$(between movie reset)")" = "0 1 2 3 " ] || bad "the movie run did not compare frames 0 to 3"
reset=$(between reset "earlier movie")
[ "$(lines "$reset")" = "0 1 " ] || bad "the reset did not stop the run after frame 1: $(lines "$reset")"
[ "$(printf '%s\n' "$reset" | grep -c '^\[message\] Already execute at other scene\.$')" -eq 1 ] ||
  bad "the render button was not refused once during the comparison"
printf '%s\n' "$reset" | grep -q Aborted && bad "the reset was reported as an abort"
[ "$(lines "$(between "earlier movie" damaged)")" = "0 1 2 3 " ] || bad "the earlier movie's run did not compare frames 0 to 3"
# A damaged or a missing frame ends the run where it is met.
damaged=$(between damaged missing)
[ "$(lines "$damaged")" = "0 1 " ] || bad "the run did not stop at the damaged frame: $(lines "$damaged")"
[ "$(printf '%s\n' "$damaged" | grep -c '^\[box\] Frame 0002 is damaged: .*QUENBRIXEL_0_0002\.i does not have')" -eq 1 ] ||
  bad "the damaged frame was not reported once"
missing=$(between missing sizes)
[ "$(lines "$missing")" = "0 " ] || bad "the run did not stop at the missing frame: $(lines "$missing")"
[ "$(printf '%s\n' "$missing" | grep -c '^\[box\] The rendering of this scene is not done yet\.$')" -eq 1 ] ||
  bad "the missing frame was not reported once"
sizes=$(between sizes "window size")
[ -z "$(lines "$sizes")" ] || bad "a comparison of different sizes wrote a difference line"
cmp -s "$APP/before-sizes.png" "$APP/after-sizes.png" || bad "a comparison of different sizes changed the image window"
# An image window of another size than the frames is changed only when the user agrees.
window=$(between "window size" end)
[ "$(lines "$window")" = "0 " ] || bad "the comparison after the size question: $(lines "$window")"
[ "$(printf '%s\n' "$window" | grep -c '^rendering size 16x12 ')" -eq 1 ] &&
  [ "$(printf '%s\n' "$window" | grep -c '^rendering size 32x24 ')" -eq 1 ] ||
  bad "the rendering size did not stay 16 x 12 on no and become 32 x 24 on yes"

# The stopped runs left the earlier movies of all four frames.
for movie in QUENBRIXEL_Cmp0_1.mov:4 QUENBRIXEL_Cmp1_0.mov:4; do
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
    "$temp/${movie%:*}") || bad "ffprobe cannot read ${movie%:*}"
  [ "$frames" = "${movie#*:}" ] || bad "${movie%:*} has \"$frames\" frames, expected ${movie#*:}"
done

# The menu keeps the copy items where they were, the compare items after them.
grep -qxF '  menu "Restore Camera|---|Copy from section 1|Copy from section 2|Copy from section 3|Copy from section 4|Copy from section 5|Compare with section 1|Compare with section 2|Compare with section 3|Compare with section 4|Compare with section 5"' "$OUTPUT" ||
  bad "the menu of section 0"

# Nothing but the two movies came of the comparisons: no other results, no temporary left, the
# deleted header still missing, the damaged image file as the script left it.
others=$(ls "$temp" | grep -Ev '^QUENBRIXEL_(0|1|Eff1)_000[0-3](\.txt|\.z|\.i|\.shdcmr|_c\.bmp)$|^QUENBRIXEL_2_0000(\.txt|\.z|\.i|\.shdcmr|_c\.bmp)$|^QUENBRIXEL_Cmp(0_1|1_0)\.mov$|^QUENBRIXEL_TOLVEX\.lock$')
[ -z "$others" ] || bad "the work folder holds further files: $(printf '%s' "$others" | tr '\n' ' ')"
[ -e "$temp/QUENBRIXEL_Eff1_0001.txt" ] && bad "the deleted header is back"
[ "$(wc -c <"$temp/QUENBRIXEL_0_0002.i")" -lt 3072 ] || bad "the damaged image file was rewritten"
exit $fail
