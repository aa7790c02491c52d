#!/usr/bin/env bash
# Installs the build into a scratch folder and checks the installed TOLVEX.dll: the library's
# entry points only, Windows system DLLs imported only, no debugging information.
#   installed_test.sh BUILD_DIR OBJDUMP
set -euo pipefail
build=$1 tool=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-installed.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cmake --install "$build" --prefix "$dir" >/dev/null
TOLVEX_EXPECT_STRIPPED=1 bash "$(dirname "$0")/exports_test.sh" win32 "$dir/plugins/TOLVEX.dll" "$tool"
