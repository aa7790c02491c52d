set -eu
grep -qx 'unexpected dialog: Input Frame number for rendering' "$OUTPUT"
if grep -q 'must not run' "$OUTPUT"; then echo "FAIL: the run went on" >&2; exit 1; fi
