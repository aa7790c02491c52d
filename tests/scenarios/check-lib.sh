# Helpers for the NAME.check.sh scripts (source it from the check's folder: "$(dirname "$0")").
# They use the variables run-scenario.sh gives a check: APP, TARGET and HOST_RUN.

# The separator of paths as the plug-ins see them.
sep=/; [ "$TARGET" = win32 ] && sep='\'

# target_path PATH: an absolute path of this machine as the plug-ins see it (Z:\... under Wine).
target_path() {
  if [ "$TARGET" = win32 ]; then printf 'Z:%s\n' "${1//\//\\}"; else printf '%s\n' "$1"; fi
}

# folder_caption FOLDER: the caption of a work-folder button for FOLDER (with its final separator)
# by the folder-caption rule; a section's "use default folder" is left to the caller.
folder_caption() {
  local t=${1%"$sep"} last head
  if [ ${#t} -le 26 ]; then printf '%s\n' "$t"; return; fi
  last=${t##*"$sep"} head=${t%%"$sep"*}
  if [ $((${#head} + ${#last})) -le 23 ]; then printf '%s\n' "$head...$last"; else printf '%s\n' "$last"; fi
}

# run_host SCRIPT OUTPUT [NAME=VALUE ...]: a further run of the app folder's host on SCRIPT, with
# those variables added to its environment, its output into OUTPUT (and shown); answers the host's
# status.
run_host() {
  local script=$1 output=$2 host=./tolvex-host status=0
  shift 2
  [ "$TARGET" = win32 ] && host=./tolvex-host.exe
  (cd "$APP" && env "$@" $HOST_RUN "$host" run "$(target_path "$script")" >"$output" 2>&1) || status=$?
  cat "$output"
  return $status
}

# shown OUTPUT MARKER ID label|help: the label or help text that `show control ID` printed first
# after the line "marker: MARKER" of OUTPUT.
shown() {
  awk -v marker="marker: $2" -v id="control $3 " -v what="$4" '
    $0 == marker { on = 1; next }
    on && index($0, id) == 1 {
      if (what == "label") { text = $0; sub(/^[^"]*"/, "", text); sub(/" value .*/, "", text) }
      else { getline; text = $0; sub(/^  help "/, "", text); sub(/"$/, "", text) }
      print text; on = 0
    }' "$1"
}
