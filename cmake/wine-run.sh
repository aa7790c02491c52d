#!/usr/bin/env bash
# Runs a Windows program under Wine with a given prefix, quietly.
#   wine-run.sh [--prefix DIR] [--standalone] PROGRAM.exe [ARGS...]
#   wine-run.sh --help
# The program's exit status is the script's; 2 when no PROGRAM is given.
# --prefix DIR: the Wine prefix (default: WINEPREFIX, else ~/.wine-tolvex), made on first use as a
# 32-bit prefix.
# --standalone: the program finds its DLLs beside it only, as on a Windows machine.
# DIR (or WINEPREFIX) may be relative to the working folder.
# Without --standalone the MinGW runtime folders are on Wine's search path as a fallback for
# programs that have no runtime DLLs beside them.
# Unless its output is a terminal, the program writes into temporary files that are copied to
# this script's output when it ends: Wine services that the program starts (and that outlive
# it) must not inherit a caller's pipe, or the caller (CTest) waits for them.
{
set -uo pipefail
standalone=0
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) sed -n '2,/^{$/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
    --prefix) export WINEPREFIX="$2"; shift 2 ;;
    --standalone) standalone=1; shift ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: wine-run.sh [--prefix DIR] [--standalone] PROGRAM [ARGS...]" >&2; exit 2; }
: "${WINEPREFIX:=${HOME:-/tmp}/.wine-tolvex}"
# Wine takes only an absolute prefix; a relative one is relative to the working folder.
case "$WINEPREFIX" in /*) ;; *) WINEPREFIX=$PWD/$WINEPREFIX ;; esac
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win32
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Several tests may start at once: one of them creates the prefix, the others wait for it.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -e "$WINEPREFIX/system.reg" ]; then
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  flock -u 9
  exec 9>&-
fi
if [ $standalone -eq 0 ]; then
  rt='Z:\usr\lib\gcc\i686-w64-mingw32\12-posix;Z:\usr\i686-w64-mingw32\lib'
  export WINEPATH="${WINEPATH:+$WINEPATH;}$rt"
fi
if [ -t 1 ] || [ -t 2 ]; then
  exec wine "$@"
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX") || exit 1
if [ "$(readlink /proc/$$/fd/1)" = "$(readlink /proc/$$/fd/2)" ]; then
  wine "$@" >"$tmp/out" 2>&1
  status=$?
  cat "$tmp/out"
else
  wine "$@" >"$tmp/out" 2>"$tmp/err"
  status=$?
  cat "$tmp/out"
  cat "$tmp/err" >&2
fi
rm -rf "$tmp"
exit $status
}
