set -eu
absent() { if grep -q "$1" "$2"; then echo "found, but must not be: $1"; exit 1; fi; }
grep -q 'before the failure' "$OUTPUT"
grep -q ':5: expect message "a message nobody wrote": not found; no messages so far' "$OUTPUT"
absent 'must not run' "$OUTPUT"
