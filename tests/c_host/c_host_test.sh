#!/usr/bin/env bash
# Runs the C host in a host folder of its own, a fresh temporary folder holding the program and
# plugins/ with TOLVEX.dll and c_effector.dll. Passes only when the program ended with status 0
# and its last line says that every check passed: a program that ends early prints no such line.
#   c_host_test.sh C_HOST TOLVEX_DLL C_EFFECTOR_DLL [LAUNCHER...]   (the launcher: Wine on win32)
set -uo pipefail
[ $# -ge 3 ] || { echo "usage: c_host_test.sh C_HOST TOLVEX_DLL C_EFFECTOR_DLL [LAUNCHER...]" >&2; exit 2; }
program=$1 tolvex=$2 effector=$3
shift 3

folder=$(mktemp -d "${TMPDIR:-/tmp}/c_host.XXXXXX") || exit 1
mkdir "$folder/plugins" && cp "$program" "$folder/" && cp "$tolvex" "$effector" "$folder/plugins/" ||
  { echo "FAIL: cannot make the host folder $folder" >&2; exit 1; }

(cd "$folder" && "$@" "./$(basename "$program")" </dev/null) 2>&1 | tee "$folder/output.txt"
status=${PIPESTATUS[0]}

last=$(tr -d '\r' <"$folder/output.txt" | tail -n 1)
if [ "$status" -ne 0 ] || [ "$last" != "c_host: all checks passed" ]; then
  echo "FAIL: the C host ended with status $status, its last line \"$last\"; its folder is kept: $folder" >&2
  exit 1
fi
rm -rf "$folder"
