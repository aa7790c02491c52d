#!/usr/bin/env bash
set -euo pipefail
fail=0
svg=$APP/window-ja.svg
[ "$(grep -o '>どうさ<' "$svg" | wc -l)" -eq 6 ] || { echo "FAIL: the picture does not show どうさ on all six rows" >&2; fail=1; }
[ "$(grep -o '>デフォルト設定<' "$svg" | wc -l)" -eq 1 ] || { echo "FAIL: the picture does not show デフォルト設定" >&2; fail=1; }
for text in カスタム属性 エフェクタ設定 ┌保存ムービーファイル┐ ┌ワークフォルダ┐ デフォルトを使用 無し render sv load exe disp reset 0. 5.; do
  grep -qF ">$text<" "$svg" || { echo "FAIL: the picture lacks \"$text\"" >&2; fail=1; }
done
grep -q '>Action<\|>Default Action<' "$svg" && { echo "FAIL: English captions in the Japanese picture" >&2; fail=1; }
want() { grep -qxF -- "$1" "$OUTPUT" || { echo "FAIL: no line: $1" >&2; fail=1; }; }
want '  menu "新規シーン用デフォルト設定|警告オプション設定"'
want '[dialog] TOLVEX 警告オプション設定'
want '[dialog] 新規シーン用デフォルト設定を設定'
exit $fail
