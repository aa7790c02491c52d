#!/usr/bin/env bash
set -euo pipefail
fail=0
want() { grep -qxF -- "$1" "$OUTPUT" || { echo "FAIL: no line: $1" >&2; fail=1; }; }
want '  items "カスタム属性"'
want '  items "無し|連番ファイル保存(TOLVEX)"'
want '  menu "新規シーン用デフォルト設定|警告オプション設定"'
want '  menu "カメラを復帰(静止画のみ)|---|セクション0から全てをコピー|セクション1から全てをコピー|セクション2から全てをコピー|セクション4から全てをコピー|セクション5から全てをコピー|セクション 0 と比較|セクション 1 と比較|セクション 2 と比較|セクション 4 と比較|セクション 5 と比較|退避フレームを確認"'
exit $fail
