#!/usr/bin/env bash
# Each movie button shows the file name and full path of the one movie its section's run wrote.
set -euo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
base="$(target_path "$(cd "$APP" && pwd)")${sep}TOLVEXTemp${sep}"
# button MARKER ID NAME: after MARKER, control ID is labelled NAME with the help "FULL PATH <base>NAME  ".
button() {
  local label help
  label=$(shown "$OUTPUT" "$1" "$2" label) help=$(shown "$OUTPUT" "$1" "$2" help)
  [ "$label" = "$3" ] || { echo "FAIL: control $2 after \"$1\" is labelled \"$label\", not $3" >&2; fail=1; }
  [ "$help" = "FULL PATH $base$3  " ] || { echo "FAIL: control $2 after \"$1\" has the help \"$help\"" >&2; fail=1; }
}
button before 23 QUENBRIXEL_0_0000.mov
button "section 0" 23 QUENBRIXEL_0_0000.mov
button "section 1" 32 QUENBRIXEL_1_0000.mov
button "section 2" 41 QUENBRIXEL_Eff0.mov
# The runs wrote exactly these movies.
movies=$(cd "$APP/TOLVEXTemp" && ls *.mov | tr '\n' ' ')
[ "$movies" = "QUENBRIXEL_0_0000.mov QUENBRIXEL_1_0000.mov QUENBRIXEL_Eff0.mov " ] ||
  { echo "FAIL: movies written: $movies" >&2; fail=1; }
for m in QUENBRIXEL_0_0000.mov QUENBRIXEL_1_0000.mov QUENBRIXEL_Eff0.mov; do
  [ -s "$APP/TOLVEXTemp/$m" ] || { echo "FAIL: $m is empty" >&2; fail=1; }
done
exit $fail
