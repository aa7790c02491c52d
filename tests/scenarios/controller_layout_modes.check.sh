#!/usr/bin/env bash
# Each layout mode's picture has its size and shows exactly the controls that lie in it.
set -euo pipefail
fail=0

# id x y width height of the 69 controls for size unit 10.
rects() {
  cat <<'TABLE'
1 2 0 68 15
2 72 0 68 15
3 142 0 68 15
4 212 0 68 15
5 282 0 68 15
6 352 0 68 15
7 164 19 15 15
8 187 19 37 15
9 241 19 75 15
10 320 19 100 15
11 2 36 15 15
12 19 36 97 15
13 118 36 64 15
14 193 38 115 15
15 324 38 87 15
TABLE
  for s in 0 1 2 3 4 5; do
    y=$((55 + 17 * s)) base=$((16 + 9 * s))
    printf '%s\n' "$base 2 $y 12 15" "$((base + 1)) 14 $y 35 15" "$((base + 2)) 53 $y 15 15" \
      "$((base + 3)) 70 $y 25 15" "$((base + 4)) 99 $y 25 15" "$((base + 5)) 126 $y 25 15" \
      "$((base + 6)) 156 $y 25 15" "$((base + 7)) 185 $y 125 15" "$((base + 8)) 314 $y 100 15"
  done
}
visible() { rects | awk -v w="$1" -v h="$2" '$2 < w && $3 < h { print $1 }' | sort -n; }
drawn() { grep -o 'data-id="[0-9]*"' "$1" | grep -o '[0-9]*' | sort -n; }
placed() { # every drawn control at its place: data-id N with x, y, width, height
  rects | while read -r id x y w h; do
    if grep -q "data-id=\"$id\"" "$1" && ! grep -q "<svg x=\"$x\" y=\"$y\" width=\"$w\" height=\"$h\" overflow=\"hidden\" data-id=\"$id\"" "$1"; then
      echo "FAIL: $1: control $id not at $x,$y ${w}x$h" >&2; return 1
    fi
  done
}

check_mode() { # file width height
  local file=$APP/$1
  [ -f "$file" ] || { echo "FAIL: no $1" >&2; fail=1; return; }
  grep -q "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"$2\" height=\"$3\"" "$file" ||
    { echo "FAIL: $1 is not $2 x $3" >&2; fail=1; }
  if [ "$(drawn "$file")" != "$(visible "$2" "$3")" ]; then
    echo "FAIL: $1 shows other controls than those inside $2 x $3:" >&2
    diff <(visible "$2" "$3") <(drawn "$file") >&2 || true
    fail=1
  fi
  placed "$file" || fail=1
  # The layout button paints itself: a yellow face with "@".
  grep -q 'data-id="7"[^>]*>.*fill="#ffffb3".*>@</text>' "$file" || { echo "FAIL: $1: layout button face" >&2; fail=1; }
}
check_mode mode0.svg 189 111
check_mode mode1.svg 422 111
check_mode mode2.svg 422 179
check_mode mode3.svg 189 179
# What each mode is for: narrow shows the section settings buttons but not the movie column,
# short shows the first three section rows, tall all six.
grep -q 'data-id="22"' "$APP/mode0.svg" && ! grep -q 'data-id="24"' "$APP/mode0.svg" &&
  ! grep -q 'data-id="9"' "$APP/mode0.svg" || { echo "FAIL: narrow columns" >&2; fail=1; }
grep -q 'data-id="69"' "$APP/mode2.svg" && ! grep -q 'data-id="69"' "$APP/mode1.svg" || { echo "FAIL: tall rows" >&2; fail=1; }

# Opened at -30,5 the layout put the window at 0,30 and the host gave it the preferred size of
# mode 0 within the maximum (189 x 179); the button keeps the window there and the fourth press
# returns to mode 0.
grep -q '^window 0,30,189,209 (189 x 179)' "$OUTPUT" || { echo "FAIL: window not settled at 0,30 189 x 179" >&2; fail=1; }
[ "$(grep -c '^window 0,30,189,141 (189 x 111)' "$OUTPUT")" -eq 1 ] || { echo "FAIL: four presses do not return to 189 x 111" >&2; fail=1; }
grep -q '^window .* (422 x 111)' "$OUTPUT" || { echo "FAIL: mode 1 is not 422 x 111" >&2; fail=1; }
modes=$(awk '/^dialog 0x42000200:/ { getline; getline; print $NF }' "$OUTPUT" | tr '\n' ' ')
[ "$modes" = "1 2 3 0 " ] || { echo "FAIL: stored modes \"$modes\", expected 1 2 3 0" >&2; fail=1; }
grep -q '  paints itself: 4 drawing calls' "$OUTPUT" || { echo "FAIL: the layout button does not paint itself" >&2; fail=1; }
exit $fail
