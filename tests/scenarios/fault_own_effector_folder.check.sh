#!/usr/bin/env bash
# Once per rendering, in its language: the message lines and the box naming the missing folder.
# Nothing of either rendering was kept anywhere under the host folder.
set -euo pipefail
. "$(dirname "$0")/check-lib.sh"
fail=0
gone="$(target_path "$(cd "$APP" && pwd)")${sep}gone${sep}"
english=$(sed -n '/^marker: English$/,/^marker: Japanese$/p' "$OUTPUT")
japanese=$(sed -n '/^marker: Japanese$/,$p' "$OUTPUT")
count() { printf '%s\n' "$1" | grep -cxF -- "$2" || true; }
is() { [ "$1" = "$2" ] || { echo "FAIL: $3: $1, not $2" >&2; fail=1; }; }
# boxes TEXT: every box whole, its lines joined by "|", one box a line.
boxes() {
  printf '%s\n' "$1" | awk '/^\[|^marker: / { if (box != "") print box; box = "" } /^\[box\] / { box = substr($0, 7); next }
    box != "" { box = box "|" $0 } END { if (box != "") print box }'
}
is "$(count "$english" '[message] Not found work folder.')" 1 "English message lines"
is "$(count "$english" "[message] Work folder: $gone")" 1 "English lines naming the folder"
is "$(boxes "$english")" "Not found work folder.|Work folder: $gone|Nothing of this rendering is kept." "the English box"
is "$(count "$japanese" '[message] ワークフォルダが存在しません。')" 1 "Japanese message lines"
is "$(count "$japanese" "[message] ワークフォルダ: $gone")" 1 "Japanese lines naming the folder"
is "$(boxes "$japanese")" "ワークフォルダが存在しません。|ワークフォルダ: $gone|このレンダリングの結果は保存しません。" "the Japanese box"
kept=$(cd "$APP" && find . -name 'QUENBRIXEL_*' ! -name QUENBRIXEL_TOLVEX.lock | sort)
[ -z "$kept" ] || { echo "FAIL: frames were kept: $kept" >&2; fail=1; }
[ ! -e "$APP/gone" ] || { echo "FAIL: the missing folder was made" >&2; fail=1; }
exit $fail
