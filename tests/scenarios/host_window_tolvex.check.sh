# Each picture is as large as the window rectangle the host reported, is well-formed XML, and
# shows the layout button's own face.
set -eu
sizes=$(grep -o '^window [-0-9,]* ([0-9]* x [0-9]*)' "$OUTPUT" | sed 's/.*(\([0-9]*\) x \([0-9]*\))/\1 \2/')
[ "$(printf '%s\n' "$sizes" | wc -l)" -eq 2 ]
check_svg() { # file width height
  head -c 300 "$1" | grep -q "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"$2\" height=\"$3\""
  grep -q 'data-id="7" data-kind="button"><title>Change window size</title><rect [^>]*fill="#ffffb3"/><text [^>]*>@</text>' "$1"
  if command -v python3 >/dev/null; then python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$1"; fi
}
set -- $sizes
check_svg "$APP/out/window.svg" "$1" "$2"
check_svg "$APP/out/window-next.svg" "$3" "$4"
[ "$1 $2" != "$3 $4" ] # the layout button changed the window's size
