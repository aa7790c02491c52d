set -u
# Each refused library: its line names it and gives the loader's reason, not only that it failed.
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
# LIBRARY|a word of the reason, natively|under Windows (Wine)
while IFS='|' read -r library native win32; do
  line=$(grep -F "host: cannot load the plug-in library" "$OUTPUT" | grep -F "$library" | head -n 1)
  [ -n "$line" ] || { bad "$library: no line says it cannot be loaded"; continue; }
  reason=${line#*"$library": }
  reason=${reason%; skipped}
  [ "$reason" != "$line" ] && [ -n "$reason" ] || { bad "$library: no reason given: $line"; continue; }
  want=$native
  [ "$TARGET" = win32 ] && want=$win32
  grep -qiE -- "$want" <<<"$reason" || bad "$library: the reason \"$reason\" does not say /$want/"
done <<'CASES'
tp_needs_missing.dll|tp_missing_dep\.dll: cannot open shared object file|error 126\)
tp_not_a_library.dll|invalid ELF header|error 193\)
CASES
exit $fail
