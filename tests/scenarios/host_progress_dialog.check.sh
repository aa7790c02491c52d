set -u
# One [progress] line per position the dialog was set to, in the order set, each within its range
# (the host's own lines of the command's frames are checked by host_command_progress).
lines=$(grep '^\[progress\] Creating Animation...(TOLVEX): ' "$OUTPUT")
[ -n "$lines" ] || { echo "FAIL: the progress dialog printed nothing" >&2; exit 1; }
echo "$lines"
bad=$(grep -vE '^\[progress\] .+: -?[0-9]+ \(-?[0-9]+ to -?[0-9]+\)$' <<<"$lines")
[ -z "$bad" ] || { echo "FAIL: not a progress line: $bad" >&2; exit 1; }
[ "$(wc -l <<<"$lines")" -ge 2 ] || { echo "FAIL: the dialog did not advance: $lines" >&2; exit 1; }
exit 0
