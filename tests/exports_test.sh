#!/usr/bin/env bash
# Checks the export table of TOLVEX.dll: exactly the library's entry points, nothing else.
#   exports_test.sh win32 TOLVEX.dll OBJDUMP   names and ordinals 2..13 (objdump -p), system DLLs
#                                              imported only; stripped when TOLVEX_EXPECT_STRIPPED is set
#   exports_test.sh native TOLVEX.dll NM       plain names of the defined dynamic symbols (nm -D)
set -euo pipefail
target=$1 dll=$2 tool=$3
[ -f "$dll" ] || { echo "FAIL: no library at $dll" >&2; exit 1; }

# ordinal name, in ordinal order
expected_win32="2 has_interface
3 get_name
4 get_interface_version
5 create_interface
6 get_id
7 _get_exception@8
8 _get_info@12
9 _get_response_to_TOLVEX@12
10 _get_text_encoding@8
11 _is_resident@12
12 _set_current_frame_TOLVEX@8
13 _set_with_effector_TOLVEX@8"

expected_native="create_interface
get_exception
get_id
get_info
get_interface_version
get_name
get_response_to_TOLVEX
get_text_encoding
has_interface
is_resident
set_current_frame_TOLVEX
set_with_effector_TOLVEX"

fail=0
compare() { # what expected actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1 differ (- expected, + found):" >&2
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | grep '^[<>]' | sed 's/^</-/; s/^>/+/' >&2 || true
    fail=1
  fi
}

case "$target" in
win32)
  dump=$("$tool" -p "$dll")
  base=$(sed -n 's/^Ordinal Base[[:space:]]*\([0-9][0-9]*\).*/\1/p' <<<"$dump" | sed -n 1p)
  [ -n "$base" ] || { echo "FAIL: no export table in $dll" >&2; exit 1; }
  # Named exports: "[  n] name" with n = ordinal - base.
  names=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
    sed -n 's/^[[:space:]]*\[[[:space:]]*\([0-9]*\)\][[:space:]]*\(.*[^[:space:]]\)[[:space:]]*$/\1 \2/p' |
    awk -v b="$base" '{ print $1 + b, $2 }' | sort -n)
  compare "named exports (ordinal name)" "$expected_win32" "$names"
  # Every exported address has a name: no ordinal-only exports.
  count=$(sed -n 's/^[[:space:]]*Export Address Table[[:space:]]*\([0-9a-fA-F][0-9a-fA-F]*\)$/\1/p' <<<"$dump" | sed -n 1p)
  [ -n "$count" ] || { echo "FAIL: export address table size not found" >&2; exit 1; }
  if [ $((16#$count)) -ne 12 ]; then
    echo "FAIL: export address table holds $((16#$count)) entries, expected 12" >&2
    fail=1
  fi
  # Self-contained: the C++ runtime is linked in, every imported DLL is one of Windows itself.
  imports=$(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*\(.*[^[:space:]]\)[[:space:]]*$/\1/p' <<<"$dump")
  grep -qix "kernel32.dll" <<<"$imports" || { echo "FAIL: $dll does not import KERNEL32.dll" >&2; fail=1; }
  while read -r imported; do
    case "${imported,,}" in
    kernel32.dll | msvcrt.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | comdlg32.dll | ole32.dll | imagehlp.dll) ;;
    *) echo "FAIL: $dll imports $imported, not a Windows system DLL" >&2; fail=1 ;;
    esac
  done <<<"$imports"
  if [ -n "${TOLVEX_EXPECT_STRIPPED:-}" ] && grep -q '\.debug_' <<<"$("$tool" -h "$dll")"; then
    echo "FAIL: $dll keeps its debugging information" >&2
    fail=1
  fi
  ;;
native)
  names=$("$tool" -D --defined-only "$dll" | awk 'NF == 3 { print $3 }' | sort)
  compare "defined dynamic symbols" "$expected_native" "$names"
  ;;
*)
  echo "usage: exports_test.sh win32|native LIBRARY TOOL" >&2
  exit 2
  ;;
esac
[ $fail -eq 0 ] && echo "exports of $(basename "$dll") as expected"
exit $fail
