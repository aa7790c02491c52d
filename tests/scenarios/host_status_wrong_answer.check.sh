set -eu
grep -q '^unexpected dialog: Sharpen' "$OUTPUT"
