# Also from standard input (never a terminal here): the host must not wait for an answer.
set -eu
absent() { if grep -q "$1" "$2"; then echo "found, but must not be: $1"; exit 1; fi; }
grep -q '^unexpected dialog: Sharpen' "$OUTPUT"
absent 'must not run' "$OUTPUT"
host=./tolvex-host
[ "$TARGET" = win32 ] && host=./tolvex-host.exe
status=0
(cd "$APP" && printf 'rendering settings 0x48000100\n' | timeout 120 $HOST_RUN "$host" run - >"$APP/nested.txt" 2>&1) || status=$?
[ "$status" -eq 2 ] || { echo "stdin run ended with $status"; cat "$APP/nested.txt"; exit 1; }
grep -q '^unexpected dialog: Sharpen' "$APP/nested.txt"
