set -eu
grep -q '^  0 real 2.5' "$OUTPUT"
sed -n '/^unused answers:/,$p' "$OUTPUT" >"$APP/unused.txt"
grep -qx '  answer yes' "$APP/unused.txt"
grep -q '^  answer folder .*out.kept$' "$APP/unused.txt"
grep -qx '  answer ok 3="two words" 4="1"' "$APP/unused.txt"
[ "$(grep -c '^  answer' "$APP/unused.txt")" -eq 3 ]
