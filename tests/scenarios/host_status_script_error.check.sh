set -eu
absent() { if grep -q "$1" "$2"; then echo "found, but must not be: $1"; exit 1; fi; }
grep -q ':6: usage: camera position X Y Z' "$OUTPUT"
absent 'must not run' "$OUTPUT"
absent 'unused answers' "$OUTPUT"
