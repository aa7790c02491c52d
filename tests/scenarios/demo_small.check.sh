#!/usr/bin/env bash
# tolvex-host demo on 4 frames of 64 x 48, on either target (under Wine on win32, with the
# system's pickers, which the demo never needs): the summary, two movies ffprobe reads, the
# contact sheet and the window picture, the output folder renamed into place only when complete; a
# demo that cannot finish (an effector missing) leaves no finished-looking folder; a folder that is
# not a demo's output is never touched.
set -uo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
host() { # APP-FOLDER ARGS...
  local app=$1; shift
  $HOST_RUN "$app/tolvex-host$([ "$TARGET" = win32 ] && echo .exe)" demo "$@"
}
# The movies: the QuickTime Animation codec through FFmpeg natively, the host's own uncompressed
# writer on win32.
codec=qtrle; [ "$TARGET" = win32 ] && codec=rawvideo

out=$PWD/out
host "$APP" --frames 4 --size 64x48 --out "$(target_path "$out")" >demo.txt 2>demo.err
status=$?
cat demo.txt demo.err
[ $status -eq 0 ] || bad "the demo ended with status $status"
[ "$(tail -n 1 demo.txt)" = "Results in: $(target_path "$out")" ] ||
  bad "the last line is not 'Results in: $(target_path "$out")'"
grep -Eq '^  host rendering frame 0 1 2 3$' demo.txt || bad "no rendering progress for frames 0 to 3"
grep -Eq '^pass +frames +seconds +ms/frame +ratio$' demo.txt || bad "no table heading"
for pass in "rendering:4" "Depth fog:4" "check kept frames:4" "render, needing it:3" "Depth fog, needing it:3" \
  "Depth fog, new density:4" "Glow \+ Colour grade:4" "Compare 0 with 1:4"; do
  grep -Eq "^${pass%:*} +${pass##*:} +[0-9]+\.[0-9]{3} +[0-9]+\.[0-9] +([0-9]+\.[0-9]{2}|-)$" demo.txt ||
    bad "no table row for ${pass%:*} with ${pass##*:} frames"
done
# Frames 1 and 2 removed and frame 3 cut short: the check lists exactly those, and only those are
# rendered and effected again.
grep -qxF '  1 of 4 frames up to date; need rendering: 1-2 (missing), 3 (damaged)' demo.txt || bad "no check of the kept frames"
grep -qxF '  frames 1, 2, 3 rendered and kept in ' <(sed -E 's/in [0-9.]+ s$/in /' demo.txt) ||
  bad "the frames that need rendering were not rendered"
# The check also sums up the effected frames: those of the missing kept frames were made from
# frames no longer there; frame 3's kept frame is damaged, but its effected frame is the one made
# from it. The pass redoes the three frames rendered again, and after the fog's density changed
# every frame, each for its reason.
grep -qxF '  2 of 4 effected frames up to date; need effecting: 1-2 (made from another kept frame)' demo.txt ||
  bad "the check does not sum up the effected frames"
grep -qxF '  1 of 4 effected frames up to date; need effecting: 1-3 (made from another kept frame)' demo.txt ||
  bad "the pass over the frames that need it does not say which and why"
grep -qxF '  frames 1, 2, 3 in ' <(sed -E 's/in [0-9.]+ s, the movie made again of all 4 frames$/in /' demo.txt) ||
  bad "the frames that need effecting were not effected"
grep -qxF "  the fog's density set to 0.12: 0 of 4 effected frames up to date; need effecting: 0-3 (made with other settings)" demo.txt ||
  bad "the pass after the fog's density changed does not redo every frame with its reason"
grep -qxF '  every frame redone in  s (frame 0 needs effecting: made with other settings), the movie made again of all 4 frames' \
  <(sed -E 's/in [0-9.]+ s \(/in  s (/' demo.txt) || bad "no line for every frame redone"
grep -qF "rendered once at quality 4 (4 x 4 rays per pixel)" demo.txt || bad "the summary does not say the rendering quality"
# Each row's ratio is the rendering's ms/frame over that row's ms/frame ("check kept frames", which
# renders and effects nothing, has none) and its ms/frame the seconds over the frames, as printed
# (within the printed digits).
awk '
  /^pass +frames/ { table = 1; next }
  table && /^ratio:/ { exit }
  table {
    frames = $(NF-3); seconds = $(NF-2); per_frame = $(NF-1); ratio = $NF
    if (!rendering_seen) { rendering = seconds; rendering_frames = frames; rendering_seen = 1 }
    d = 0.0005
    lo = (rendering - d) / rendering_frames / ((seconds + d) / frames)
    hi = seconds > d ? (rendering + d) / rendering_frames / ((seconds - d) / frames) : 1e300
    check = $0 ~ /^check kept frames /
    if (check) { if (ratio != "-") { print "a ratio " ratio " for the check"; bad = 1 } }
    else if (ratio == "-") { if (seconds > 0) { print "ratio \"-\" for " seconds " s"; bad = 1 } }
    else if (ratio + 0 < lo - 0.005 || ratio + 0 > hi + 0.005) {
      print "ratio " ratio " is not " rendering " s over " rendering_frames " frames per " seconds " s over " frames; bad = 1
    }
    want = seconds * 1000 / frames
    if (per_frame + 0 < want - 0.05 - d * 1000 / frames || per_frame + 0 > want + 0.05 + d * 1000 / frames) {
      print "ms/frame " per_frame " is not " seconds " s over " frames " frames"; bad = 1
    }
    rows++
  }
  END { if (rows != 8) { print rows " table rows"; bad = 1 } exit bad }
' demo.txt || bad "the table does not follow from its seconds"
grep -qF 'The passes "needing it" did only the 3 frames instead of 4 that "check kept frames" listed' demo.txt ||
  bad "the summary does not say the passes needing it did 3 frames instead of 4"
[ ! -e "$out.partial" ] || bad "out.partial is left behind"
# The comparison movie shows both frames side by side: 2 x 64 + 1 wide.
for movie in section0-depth-fog.mov:64 section1-glow-colour-grade.mov:64 work/QUENBRIXEL_Cmp0_1_SideBySide.mov:129; do
  width=${movie#*:} movie=${movie%:*}
  grep -qF "$(target_path "$out/$movie")" demo.txt || bad "the summary does not name $movie"
  info=$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=codec_name,width,height,nb_read_frames -of default=nw=1 "$out/$movie" 2>&1)
  echo "$movie: $(echo $info)"
  for want in codec_name=$codec width=$width height=48 nb_read_frames=4; do
    grep -qx "$want" <<<"$info" || bad "$movie: $want expected"
  done
done
# The comparison's line: the share of differing pixels and the largest difference, both also
# printed below its step.
grep -Eq '^  section 0 left, section 1 right; [0-9]+\.[0-9]% of the pixels differ, largest difference [0-9]+$' demo.txt ||
  bad "no summary line for the comparison"
# The controller's own summary of the comparison, naming the movie it made.
grep -qF "  TOLVEX: Frames compared: 4, " demo.txt && grep -F "  TOLVEX: " demo.txt |
  grep -qF "; movie: $(target_path "$out.partial/work/QUENBRIXEL_Cmp0_1_SideBySide.mov")" || bad "no summary of the controller naming the movie"
# The contact sheet: four rows of four 64 x 48 thumbnails with 4-pixel gaps, after a margin of row
# names (117 pixels: "Glow + Colour grade" and gaps) and one of frame numbers (15); the fourth row is what
# the comparison showed, at half size in the middle of its cells: section 0's effected frame, a white
# divider, section 1's, each pixel the rounded mean of a 2 x 2 block of the 129 x 48 picture.
head -c 24 "$out/contact-sheet.png" | od -An -tx1 | tr -d ' \n' | grep -q '^89504e470d0a1a0a0000000d4948445200000189000000df$' ||
  bad "contact-sheet.png is no 393 x 223 PNG"
python3 - "$out" <<'PY' || bad "the contact sheet's fourth row is not the side-by-side comparison"
import struct, sys, zlib
out = sys.argv[1]
data = open(f'{out}/contact-sheet.png', 'rb').read()
pos, idat = 8, b''
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    if kind == b'IDAT': idat += data[pos + 8:pos + 8 + n]
    if kind == b'IHDR': width = struct.unpack('>I', data[pos + 8:pos + 12])[0]
    pos += 12 + n
raw = zlib.decompress(idat)
stride = 4 * width + 1
assert all(raw[y * stride] == 0 for y in range(len(raw) // stride)), 'a filtered row'
def sheet(x, y): return tuple(raw[y * stride + 1 + 4 * x:y * stride + 4 + 4 * x])
bad = 0
background = sheet(0, 0)
for column in range(4):
    sides = [open(f'{out}/work/QUENBRIXEL_Eff{s}_{column:04d}.i', 'rb').read() for s in (0, 1)]
    def picture(x, y):
        if x == 64: return (255, 255, 255)
        s, x = (0, x) if x < 64 else (1, x - 65)
        return tuple(sides[s][4 * (64 * y + x):4 * (64 * y + x) + 3])
    for y in range(48):
        for x in range(64):
            if 12 <= y < 36:
                block = [picture(2 * x + dx, 2 * (y - 12) + dy) for dx in (0, 1) for dy in (0, 1)]
                want = tuple((sum(p[c] for p in block) + 2) // 4 for c in range(3))
            else:
                want = background
            if sheet(121 + column * 68 + x, 171 + y) != want: bad += 1
print(f'{bad} pixels of the fourth row differ from the comparison')
sys.exit(1 if bad else 0)
PY
grep -q '<svg' "$out/window.svg" || bad "window.svg is no SVG"
grep -Eq '<svg[^>]* width="422" height="179"' "$out/window.svg" || bad "window.svg does not show the whole window (422 x 179)"
for movie in section0-depth-fog.mov section1-glow-colour-grade.mov; do
  grep -q "$movie" "$out/window.svg" || bad "the window picture lacks the movie button of $movie"
  # The help texts name the finished folder, not the one the demo worked in.
  grep -qF "FULL PATH $(target_path "$out/$movie")" "$out/window.svg" ||
    bad "the window picture's help text does not name $(target_path "$out/$movie")"
done
grep -q '\.partial' "$out/window.svg" && bad "the window picture names the unfinished folder $out.partial"
[ -f "$out/work/QUENBRIXEL_Eff1_0003.txt" ] || bad "section 1's effected frame 3 is not in work/"
cmp -s "$out/summary.txt" <(sed -n '/^TOLVEX demo:/,$p' demo.txt) || bad "summary.txt differs from the printed summary"
# The effected frames differ from the kept ones (the effectors did their work on kept data).
cmp -s "$out/work/QUENBRIXEL_0_0002.i" "$out/work/QUENBRIXEL_Eff0_0002.i" && bad "Depth fog left frame 2 as it was"
cmp -s "$out/work/QUENBRIXEL_1_0002.i" "$out/work/QUENBRIXEL_Eff1_0002.i" && bad "Glow + Colour grade left frame 2 as it was"

# A second run replaces the first one's output.
touch "$out/from-the-first-run"
host "$APP" --frames 2 --size 32x24 --out "$(target_path "$out")" >again.txt 2>&1 || bad "the second run failed: $(tail -n 5 again.txt)"
[ ! -e "$out/from-the-first-run" ] || bad "the second run did not replace the first one's output"
[ ! -e "$out.old" ] || bad "out.old is left behind"

# Without Glow the demo stops at that step, says what failed, and no finished folder appears.
cp -a "$APP" app-no-glow
rm -f app-no-glow/plugins/Glow.dll
host "$PWD/app-no-glow" --frames 2 --size 32x24 --out "$(target_path "$PWD/broken")" >broken.txt 2>&1
status=$?
cat broken.txt
[ $status -ne 0 ] || bad "the demo without Glow ended with status 0"
grep -q 'demo failed: the effector "Glow" is not installed' broken.txt || bad "the failure does not name Glow"
[ ! -e "$PWD/broken" ] || bad "a failed demo left a finished-looking folder"
[ -d "$PWD/broken.partial" ] || bad "the failed demo's unfinished output is not kept"
grep -q "Results in:" broken.txt && bad "a failed demo printed 'Results in:'"

# A folder that is not a demo's output is refused and left alone.
mkdir -p mine && echo keep >mine/file
host "$APP" --frames 2 --size 32x24 --out "$(target_path "$PWD/mine")" >mine.txt 2>&1 && bad "the demo wrote over a foreign folder"
grep -q "is not a demo's output" mine.txt || bad "no word about the foreign folder"
[ "$(cat mine/file)" = keep ] && [ "$(ls -A mine)" = file ] || bad "the foreign folder was changed"

# Bad options are refused before anything is made.
for args in "--frames 0" "--size 64" "--size 4x4" "--bogus" "--out"; do
  # shellcheck disable=SC2086
  host "$APP" $args >opt.txt 2>&1 && bad "demo $args was accepted"
  grep -q "usage: tolvex-host demo" opt.txt || bad "demo $args: no usage line"
done
exit $fail
