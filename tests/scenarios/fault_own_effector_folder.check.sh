#!/usr/bin/env bash
# Once per rendering, in its language: the message lines naming the missing folder, and no box (it
# would stop the host's rendering). Nothing of either rendering was kept anywhere under the host
# folder.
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
is "$(count "$english" '[message] Nothing of this rendering is kept.')" 1 "English lines saying nothing is kept"
is "$(boxes "$english")" "" "the English boxes"
is "$(count "$japanese" '[message] ワークフォルダが存在しません。')" 1 "Japanese message lines"
is "$(count "$japanese" "[message] ワークフォルダ: $gone")" 1 "Japanese lines naming the folder"
is "$(count "$japanese" '[message] このレンダリングの結果は保存しません。')" 1 "Japanese lines saying nothing is kept"
is "$(boxes "$japanese")" "" "the Japanese boxes"
kept=$(cd "$APP" && find . -name 'QUENBRIXEL_*' ! -name QUENBRIXEL_TOLVEX.lock | sort)
[ -z "$kept" ] || { echo "FAIL: frames were kept: $kept" >&2; fail=1; }
[ ! -e "$APP/gone" ] || { echo "FAIL: the missing folder was made" >&2; fail=1; }
exit $fail
