#!/usr/bin/env bash
# Runs one host script with the reference host in a private copy of the build's host folder.
#
#   run-scenario.sh --target native|win32 --build BUILD_DIR [--host tolvex-host[.exe]] SCRIPT.host
#
# The copy lives in a fresh temporary folder ($TMPDIR/tolvex-scenario.NAME.XXXXXX) as app/, so no
# run sees another's files. The host runs `tolvex-host run SCRIPT` with app/ as its working folder
# (under Wine with the build's prefix on win32); its output goes to the terminal and to output.txt.
# The run must end with the expected status (0 unless told otherwise). Then NAME.check.sh beside
# the script, if there is one, runs with
#   APP=<private app folder> TARGET=native|win32 OUTPUT=<output.txt> BUILD=<build folder>
#   SCENARIO=<script> and HOST_RUN=<command prefix that runs a program of app/ on this target>
# and must exit 0. On success the private folder is removed; on failure it is kept and named.
#
# Directives, in the comment lines (starting with '#') before the script's first other line:
#   # plugins: none                    plugins/ holds only TOLVEX.dll
#   # plugins: test-plugins/a.dll ...  these files (relative to the build folder) are added to
#                                      plugins/; "none" first empties it: # plugins: none test-plugins/a.dll
#   # native-only                      skipped (status 77) on win32
#   # win32-only                       skipped (status 77) on native
#   # exit: N                          the host must end with status N
#   # code-page: 932                   on win32 the system's code page is 932 (Japanese): Wine runs
#                                      with the locale ja_JP.UTF-8, made once into BUILD/locales
#                                      (skipped, status 77, where it cannot be made)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

target="" build="" host="" script=""
while [ $# -gt 0 ]; do
  case "$1" in
    --target) target=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --host) host=$2; shift 2 ;;
    -*) echo "run-scenario: unknown option $1" >&2; exit 2 ;;
    *) script=$1; shift ;;
  esac
done
if [ -z "$target" ] || [ -z "$build" ] || [ -z "$script" ]; then
  echo "usage: run-scenario.sh --target native|win32 --build BUILD_DIR [--host NAME] SCRIPT.host" >&2
  exit 2
fi
case "$target" in native | win32) ;; *) echo "run-scenario: unknown target $target" >&2; exit 2 ;; esac
[ -n "$host" ] || { [ "$target" = win32 ] && host=tolvex-host.exe || host=tolvex-host; }
script=$(cd "$(dirname "$script")" && pwd)/$(basename "$script")
build=$(cd "$build" && pwd)
name=$(basename "$script" .host)
[ -f "$script" ] || { echo "run-scenario: no script $script" >&2; exit 2; }

# Directives from the leading comment block.
plugins_none=0 native_only=0 win32_only=0 expected_status=0 code_page=""
extra_plugins=()
while IFS= read -r line || [ -n "$line" ]; do
  line=${line%$'\r'}
  case "$line" in
    \#*) ;;
    *) break ;;
  esac
  body=$(printf '%s' "${line#\#}" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//')
  case "$body" in
    native-only) native_only=1 ;;
    win32-only) win32_only=1 ;;
    plugins:*)
      for word in ${body#plugins:}; do
        if [ "$word" = none ]; then plugins_none=1; else extra_plugins+=("$word"); fi
      done ;;
    exit:*)
      expected_status=$(printf '%s' "${body#exit:}" | tr -d '[:space:]')
      case "$expected_status" in '' | *[!0-9]*) echo "run-scenario: bad directive: $line" >&2; exit 2 ;; esac ;;
    code-page:*)
      code_page=$(printf '%s' "${body#code-page:}" | tr -d '[:space:]')
      [ "$code_page" = 932 ] || { echo "run-scenario: bad directive: $line" >&2; exit 2; } ;;
  esac
done <"$script"

if [ $native_only -eq 1 ] && [ "$target" = win32 ]; then
  echo "scenario $name: native only, skipped on win32"
  exit 77
fi
if [ $win32_only -eq 1 ] && [ "$target" = native ]; then
  echo "scenario $name: win32 only, skipped on native"
  exit 77
fi

app_src=$build/app
if [ ! -f "$app_src/$host" ]; then
  echo "run-scenario: $app_src/$host does not exist (is the host built?)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-scenario.$name.XXXXXX") || exit 1
app=$work/app
finish() { # status message
  if [ "$1" -eq 0 ]; then
    rm -rf "$work"
  else
    echo "scenario $name: $2; its folder is kept: $work" >&2
  fi
  exit "$1"
}

cp -a "$app_src" "$app" || finish 1 "cannot copy $app_src"
if [ $plugins_none -eq 1 ]; then
  find "$app/plugins" -mindepth 1 -maxdepth 1 ! -name TOLVEX.dll -exec rm -rf {} + || finish 1 "cannot empty plugins/"
fi
for p in "${extra_plugins[@]}"; do
  [ -f "$build/$p" ] || finish 1 "no plug-in $build/$p (directive '# plugins:')"
  cp "$build/$p" "$app/plugins/" || finish 1 "cannot copy $p"
done

if [ "$target" = win32 ]; then
  # Through Wine, with the build's prefix, and only what the folder itself holds on the search path.
  host_run=("$here/../cmake/wine-run.sh" --prefix "$build/wineprefix" --standalone)
  if [ "$code_page" = 932 ]; then
    # Wine takes the system code page from the locale; file names stay UTF-8 only where the
    # locale exists: the win32 configure step makes it into the build folder (tests/CMakeLists.txt).
    locales=$build/locales
    if [ ! -e "$locales/ja_JP.UTF-8/LC_CTYPE" ]; then
      echo "scenario $name: no ja_JP.UTF-8 locale can be made (localedef and its sources), skipped"
      rm -rf "$work"
      exit 77
    fi
    host_run=(env LOCPATH="$locales" LC_ALL=ja_JP.UTF-8 "${host_run[@]}")
  fi
  script_arg="Z:${script//\//\\}"
else
  host_run=()
  script_arg=$script
fi

echo "scenario $name: $host run $script ($target, in $app)"
(cd "$app" && "${host_run[@]}" "./$host" run "$script_arg") 2>&1 | tee "$work/output.txt"
status=${PIPESTATUS[0]}
if [ "$status" -ne "$expected_status" ]; then
  finish 1 "the host ended with status $status, expected $expected_status"
fi

check=${script%.host}.check.sh
if [ -f "$check" ]; then
  echo "scenario $name: running $(basename "$check")"
  (cd "$work" && APP=$app TARGET=$target OUTPUT=$work/output.txt BUILD=$build SCENARIO=$script \
    HOST_RUN="${host_run[*]}" bash "$check")
  status=$?
  [ "$status" -eq 0 ] || finish 1 "$(basename "$check") failed with status $status"
fi
finish 0 ""
