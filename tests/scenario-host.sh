# Sourced by scenario checks (NAME.check.sh) that run further host scripts in the scenario's
# application folder.

# host_path PATH: PATH as the host and the plug-ins of this target take it (Z:\... on win32).
host_path() {
  if [ "$TARGET" = win32 ]; then
    local p=${1//\//\\}
    printf 'Z:%s\n' "$p"
  else
    printf '%s\n' "$1"
  fi
}

# run_host SCRIPT OUTPUT [NAME=VALUE ...]: this target's host runs SCRIPT in $APP, with those
# variables added to its environment; its output goes to OUTPUT and is shown. Answers the host's
# exit status.
run_host() {
  local script=$1 output=$2 host=./tolvex-host
  shift 2
  [ "$TARGET" = win32 ] && host=./tolvex-host.exe
  local status=0
  (cd "$APP" && env "$@" $HOST_RUN "$host" run "$(host_path "$script")" >"$output" 2>&1) || status=$?
  cat "$output"
  return $status
}
