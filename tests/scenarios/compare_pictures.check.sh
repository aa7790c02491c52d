#!/usr/bin/env bash
# Every comparison picture against the one made here from the two sides' image files, the movies'
# size, frame count and frames, each run's summary line, and the replace question's two answers.
set -uo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
temp=$APP/TOLVEXTemp

# The movies' size and frame count as ffprobe reads them; each decoded into raw RGBA for the check.
for movie in QUENBRIXEL_Cmp0_1_SideBySide.mov:65:4 QUENBRIXEL_Cmp1_2_Difference.mov:32:4; do
  IFS=: read -r name width frames <<<"$movie"
  info=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,height,nb_read_frames \
    -of default=nw=1 "$temp/$name" 2>&1) || bad "ffprobe cannot read $name"
  for want in width=$width height=24 nb_read_frames=$frames; do
    grep -qx "$want" <<<"$info" || bad "$name: $want expected, ffprobe read: $(echo $info)"
  done
  ffmpeg -v error -i "$temp/$name" -f rawvideo -pix_fmt rgba "$PWD/$name.rgba" -y || bad "ffmpeg cannot decode $name"
done
# The side-by-side picture came after the size question answered yes; the size is put back after it.
grep -qx 'rendering size 32x24 keep-z on .*' "$OUTPUT" || bad "the image window is not 32 x 24 again after side by side"
ls "$temp" | grep -q '\.tmp' && bad "a temporary movie is left: $(ls "$temp" | grep '\.tmp')"

python3 - "$temp" "$APP" "$OUTPUT" "$PWD" "$(target_path "$temp")$sep" <<'PY' || fail=1
import struct, sys, zlib
temp, app, output, here, shown_folder = sys.argv[1:6]
W, H = 32, 24
failed = False
def check(what, ok):
    global failed
    if not ok:
        print(f'FAIL: {what}', file=sys.stderr)
        failed = True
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
def pixels(section, effected, frame):
    d = open(f'{temp}/QUENBRIXEL_{"Eff" if effected else ""}{section}_{frame:04d}.i', 'rb').read()
    return [tuple(d[i:i + 4]) for i in range(0, len(d), 4)]
def opaque(p): return p[:3] + (255,)
def largest_difference(a, b): return max(abs(p[c] - q[c]) for p, q in zip(a, b) for c in range(3))
LINE_COLOURS = [(255, 255, 255), (0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255),
                (255, 0, 255)]
# (width, height, pixels) of a comparison picture, as the controller is to make it.
def picture(kind, a, b, percent=50, factor=0):
    if kind == 'side':
        out = []
        for y in range(H):
            out += [opaque(p) for p in a[y * W:(y + 1) * W]] + [(255, 255, 255, 255)]
            out += [opaque(p) for p in b[y * W:(y + 1) * W]]
        return 2 * W + 1, out
    if kind == 'difference':
        largest = largest_difference(a, b)
        def shown(d):
            if factor: return min(255, d * factor)
            return (d * 255 + largest // 2) // largest if largest else 0
        return W, [tuple(shown(abs(p[c] - q[c])) for c in range(3)) + (255,) for p, q in zip(a, b)]
    split = W * percent // 100
    out = [opaque(p if i % W < split else q) for i, (p, q) in enumerate(zip(a, b))]
    line = min(split, W - 1)
    beside = [out[y * W + x] for y in range(H) for x in (line - 1, line + 1) if 0 <= x < W]
    distance = lambda c, p: sum((c[k] - p[k]) ** 2 for k in range(3))
    best = max(LINE_COLOURS, key=lambda c: (min(distance(c, p) for p in beside), -LINE_COLOURS.index(c)))
    for y in range(H): out[y * W + line] = best + (255,)
    return W, out

# Each snapshot: the first and the second side (section, effected), the frame, the picture.
for file, first, second, frame, kind, percent, factor in [
        ('side.png', (0, False), (1, True), 1, 'side', 50, 0),
        ('wipe25.png', (0, False), (1, True), 0, 'wipe', 25, 0),
        ('wipe100.png', (0, False), (1, True), 2, 'wipe', 100, 0),
        ('difference-auto.png', (0, False), (1, True), 3, 'difference', 50, 0),
        ('difference-4.png', (0, False), (1, True), 3, 'difference', 50, 4),
        ('difference-3-levels.png', (1, True), (2, True), 2, 'difference', 50, 0),
        ('difference-alike.png', (0, False), (1, False), 2, 'difference', 50, 0)]:
    a, b = pixels(*first, frame), pixels(*second, frame)
    width, want = picture(kind, a, b, percent, factor)
    size, shown = png(f'{app}/{file}')
    check(f'{file} is {size}, not {width} x {H}', size == (width, H))
    check(f'{file} is not the {kind} picture of frame {frame}', shown == want)
    check(f'{file} is not opaque', all(p[3] == 255 for p in shown))
    if file == 'difference-3-levels.png':
        check('the fog colours 225 and 222 do not give a largest difference of 3', largest_difference(a, b) == 3)
        check('a difference of 3 levels is not shown at full brightness', (0, 0, 255, 255) in shown)
    elif file == 'difference-alike.png':
        check('alike frames do not give a black picture', set(shown) == {(0, 0, 0, 255)})

# The movies' frames: side by side of section 0's kept and section 1's effected frames, untouched
# by the run answered no; the difference of sections 1 and 2 that replaced their earlier one.
for name, first, second, kind in [('QUENBRIXEL_Cmp0_1_SideBySide.mov', (0, False), (1, True), 'side'),
                                  ('QUENBRIXEL_Cmp1_2_Difference.mov', (1, True), (2, True), 'difference')]:
    data = open(f'{here}/{name}.rgba', 'rb').read()
    width = 2 * W + 1 if kind == 'side' else W
    frames = [data[i:i + 4 * width * H] for i in range(0, len(data), 4 * width * H)]
    for f, got in enumerate(frames):
        want = picture(kind, pixels(*first, f), pixels(*second, f))[1]
        check(f'{name} frame {f} is not the {kind} picture', [tuple(got[i:i + 4]) for i in range(0, len(got), 4)] == want)

# The summary line after each run: frames, share of differing pixels, the frame with the most and
# its count, the largest difference, the movie when it was made.
text = open(output, encoding='utf-8').read().splitlines()
def between(start, end):
    return text[text.index(f'marker: {start}') + 1:text.index(f'marker: {end}')]
def side_name(side):
    return f'section {side[0]} {"effected" if side[1] else "kept"} results'
for start, end, first, second, kind, frames, movie in [
        ('side by side', 'wipe 25', (0, False), (1, True), 'side', [1], None),
        ('wipe 25', 'wipe 100', (0, False), (1, True), 'wipe 25', [0], None),
        ('difference of 3 levels', 'alike', (1, True), (2, True), 'difference', [2], None),
        ('alike', 'side by side movie', (0, False), (1, False), 'difference', [2], None),
        ('side by side movie', 'replace no', (0, False), (1, True), 'side', [0, 1, 2, 3], 'QUENBRIXEL_Cmp0_1_SideBySide.mov'),
        ('replace no', 'difference movie', (0, False), (1, True), 'side', [0, 1, 2, 3], None),
        ('difference movie', 'replace yes', (1, True), (2, True), 'difference', [0, 1, 2, 3], 'QUENBRIXEL_Cmp1_2_Difference.mov'),
        ('replace yes', 'end', (1, True), (2, True), 'difference', [0, 1, 2, 3], 'QUENBRIXEL_Cmp1_2_Difference.mov')]:
    counts, largest = [], 0
    for f in frames:
        a, b = pixels(*first, f), pixels(*second, f)
        counts.append(sum(1 for p, q in zip(a, b) if p[:3] != q[:3]))
        largest = max(largest, largest_difference(a, b))
    most = counts.index(max(counts))
    line = (f'[message] Frames compared: {len(frames)}, {100 * sum(counts) / (len(frames) * W * H):.1f}% of the pixels '
            f'differ, the most in frame {frames[most]} ({counts[most]} pixels), largest difference {largest}')
    # Which side is which: the pictures carry no label.
    if kind == 'side': line += f'; left: {side_name(first)}, right: {side_name(second)}'
    elif kind == 'difference': line += f'; the difference of {side_name(first)} and {side_name(second)}'
    else: line += f'; left of the line at {kind.split()[1]}%: {side_name(first)}, right: {side_name(second)}'
    if movie: line += f'; movie: {shown_folder}{movie}'
    lines = [l for l in between(start, end) if l.startswith('[message] Frames compared:')]
    check(f'after "{start}": {lines}, not "{line}"', lines == [line])
    if start == 'replace no':
        check('the run answered no did not show every frame',
              [l.split(':')[0] for l in between(start, end) if l.startswith('[message] frame ')] ==
              [f'[message] frame {f}' for f in frames])
replace = [l for l in text if l.startswith('[ask] The comparison movie ')]
check(f'the replace questions: {replace}',
      replace == [f'[ask] The comparison movie {shown_folder}{m} exists. Replace it?'
                  for m in ('QUENBRIXEL_Cmp0_1_SideBySide.mov', 'QUENBRIXEL_Cmp1_2_Difference.mov')])
sys.exit(1 if failed else 0)
PY
exit $fail
