set -u
source "$(dirname "$0")/check-lib.sh"
docs=$(dirname "$SCENARIO")/../../docs/host-scripts.md
host=./tolvex-host
[ "$TARGET" = win32 ] && host=./tolvex-host.exe
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }

for words in "--help" "help" "-h"; do
  status=0
  (cd "$APP" && $HOST_RUN "$host" $words) >help.txt 2>&1 || status=$?
  [ "$status" -eq 0 ] || bad "$words: status $status"
  for expected in "tolvex-host run FILE|-" "tolvex-host demo" "tolvex-host help" "--frames N" "--size WxH" \
    "--quality N" "--out DIR" "--verbose" "the commands of a host script"; do
    grep -qF -- "$expected" help.txt || bad "$words does not list: $expected"
  done
done
cat help.txt
# The script commands: the lines after the heading, every word documented as a command.
commands=$(sed -n '/^the commands of a host script/,$p' help.txt | tail -n +2 | tr -s ' \r' '\n\n' | grep .)
[ "$(wc -l <<<"$commands")" -ge 20 ] || bad "help lists only these script commands: $commands"
for c in $commands; do
  grep -q "^| \`$c[ \`]" "$docs" || bad "the script command $c is not in a command table of docs/host-scripts.md"
done

for words in "--version" "version"; do
  status=0
  out=$(cd "$APP" && $HOST_RUN "$host" $words 2>&1) || status=$?
  [ "$status" -eq 0 ] || bad "$words: status $status"
  grep -qE "^tolvex-host [0-9]+\.[0-9]+\.[0-9]+ \($TARGET;" <<<"$out" || bad "$words printed: $out"
done

# A command line tolvex-host does not understand: status 2 and the usage, before any script runs.
while IFS='|' read -r words says; do
  status=0
  out=$(cd "$APP" && $HOST_RUN "$host" $words 2>&1) || status=$?
  [ "$status" -eq 2 ] || bad "'$words': status $status, expected 2"
  grep -qF -- "$says" <<<"$out" || bad "'$words' does not say: $says ($out)"
done <<'EOF'
|usage:
frobnicate|unknown command frobnicate
run|usage: tolvex-host run FILE
run a b|usage: tolvex-host run FILE
demo --frames abc|usage: tolvex-host demo
demo --colour red|usage: tolvex-host demo
EOF

mkdir -p "$APP/a-folder"
status=0
(cd "$APP" && $HOST_RUN "$host" run a-folder) >folder.txt 2>&1 || status=$?
cat folder.txt
[ "$status" -eq 1 ] || bad "run a-folder: status $status, expected 1"
grep -qF "a-folder is a folder, not a script" folder.txt || bad "run a-folder: no reason given"
exit $fail
