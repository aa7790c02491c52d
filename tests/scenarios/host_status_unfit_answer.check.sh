# Every misfit of `answer ok` ends the run with status 1 and the answer's line, what did not fit and
# the dialog's items, and the dialog is not confirmed (nothing is rendered, effected or kept).
set -u
source "$(dirname "$0")/check-lib.sh"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }

# expect_misfit OUTPUT LINE TEXT TITLE FIRST-ITEM: the error of line LINE for the dialog TITLE.
expect_misfit() {
  local output=$1 line=$2 text=$3 title=$4 item=$5
  grep -qF ":$line: answer ok: the dialog \"$title\": $text; its items:" "$output" ||
    bad "no error of line $line saying: $text"
  grep -qxF "  $item" "$output" || bad "the error of line $line does not list the item: $item"
  grep -q "must not run" "$output" && bad "the run went on after the misfit of line $line"
}

expect_misfit "$OUTPUT" 8 "no item 9" "Input Frame number for rendering" 'item 2 check "All frames" -'
[ -e "$APP/TOLVEXTemp/QUENBRIXEL_0_0000.txt" ] && bad "the unconfirmed rendering dialog kept a frame"

# One case a line: the answer (line 4 of its script), the command it answers, the error.
setup='scene new answers frames=4 size=16x12
window open
answer ok 0=1 7=4 9=0 10=3 16=0 23=0'
render_title="Input Frame number for rendering"
render_item='item 0 integer "Start Frame number(0-3)" 0'
warning_title="TOLVEX Warning Options"
warning_item='item 1 check "Different scene file" on'
while IFS='|' read -r answer command text title item; do
  printf '%s\nmenu 22 0\n%s\n%s\necho "must not run"\n' "$setup" "$answer" "$command" >case.host
  status=0
  run_host "$PWD/case.host" "$PWD/case.txt" || status=$?
  [ "$status" -eq 1 ] || bad "$answer: status $status, expected 1"
  expect_misfit "$PWD/case.txt" 5 "$text" "$title" "$item"
done <<CASES
answer ok 0=first|press 17|item 0 needs an integer: first|$render_title|$render_item
answer ok 0=0 1=2.5|press 17|item 1 needs an integer: 2.5|$render_title|$render_item
answer ok 2=maybe|press 17|item 2 needs on or off: maybe|$render_title|$render_item
answer ok 0=-1 2=on 7=1|press 17|no item 7|$render_title|$render_item
answer ok 0=1|press 9|no item 0|$warning_title|$warning_item
answer ok 2=off 5=yes 6=on|press 9|no item 6|$warning_title|$warning_item
CASES
[ -e "$APP/TOLVEXTemp/QUENBRIXEL_0_0000.txt" ] && bad "an unconfirmed rendering dialog kept a frame"

# A choice that the item does not offer: the effector run's "Action".
cat >case.host <<'SCRIPT'
scene new answers frames=4 size=16x12
window open
answer ok 0=1 7=4 9=0 10=3 16=0 23=0
menu 22 0
answer ok 0=0 1=-1 2=1
press 17
choose 12 "Depth fog"
answer yes
answer ok
press 13
answer ok "0=Effectoring everything"
press 20
echo "must not run"
SCRIPT
status=0
run_host "$PWD/case.host" "$PWD/case.txt" || status=$?
[ "$status" -eq 1 ] || bad "a choice not offered: status $status, expected 1"
expect_misfit "$PWD/case.txt" 11 "item 0 has no choice Effectoring everything" "Input Frame number for effectoring" \
  'item 0 choice "Action" - (0 "Effectoring specified frame only", 1 "Effectoring all frames and make movie file", 2 "Make effectored movie file", 3 "Make non-effectored movie file", 4 "Effectoring frames that need it")'
[ -e "$APP/TOLVEXTemp/QUENBRIXEL_Eff0_0000.txt" ] && bad "the unconfirmed effector dialog effected a frame"
exit $fail
