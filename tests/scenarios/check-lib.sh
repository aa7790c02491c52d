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

# between FROM TO: the lines of the host's output (OUTPUT) from "marker: FROM" to "marker: TO".
between() { sed -n "/^marker: $1\$/,/^marker: $2\$/p" "$OUTPUT"; }
# told_between FROM TO: of those, the messages, boxes and questions.
told_between() { between "$1" "$2" | grep -E '^\[(message|box|ask)\] '; }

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

# expect_real_names PATH ...: each PATH (relative to APP) is a file there under this very name
# (UTF-8), and every other name under APP is plain ASCII, or a folder on the way to a PATH: a name
# that went through the wrong code page ("dossier Ã©", "dossier ?") is found as an unexpected one.
# Answers 1 after telling what is wrong.
expect_real_names() {
  python3 - "$APP" "$@" <<'PY'
import os, sys
app, paths = sys.argv[1], [os.path.normpath(p) for p in sys.argv[2:]]
bad = 0
expected = set()
for path in paths:
    if not os.path.isfile(os.path.join(app, path)):
        print("FAIL: no file %s in %s" % (path, app)); bad = 1
    while path:
        expected.add(path)
        path = os.path.dirname(path)
for root, dirs, files in os.walk(app):
    for entry in dirs + files:
        relative = os.path.relpath(os.path.join(root, entry), app)
        if not entry.isascii() and relative not in expected:
            print("FAIL: a name not asked for: %r" % relative); bad = 1
sys.exit(bad)
PY
}

# expect_kept_run FOLDER MOVIE FRAMES OTHER ...: what a run of section 0 left in FOLDER (relative to
# APP), every name real (expect_real_names): the kept and effected files of frames 0 to FRAMES - 1,
# the movie MOVIE with FRAMES frames, the OTHER files; and the OUTPUT of `show control 23` and
# `show control 24` names the movie and the folder. Answers 1 after telling what is wrong.
expect_kept_run() {
  local folder=$1 movie=$2 frames=$3 status=0 f kind suffix found
  shift 3
  local names=("$folder/$movie")
  for other in "$@"; do names+=("$folder/$other"); done
  for ((f = 0; f < frames; ++f)); do
    for kind in "" Eff; do
      for suffix in .txt .z .i .r .shdcmr _c.bmp; do names+=("$(printf '%s/QUENBRIXEL_%s0_%04d%s' "$folder" "$kind" $f $suffix)"); done
    done
  done
  expect_real_names "${names[@]}" || status=1
  found=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
    "$APP/$folder/$movie" 2>/dev/null)
  [ "$found" = "$frames" ] || { echo "FAIL: the movie has ${found:-no} frames, expected $frames"; status=1; }
  grep -qF "control 24 button label \"$(folder_caption "$(target_path "$APP/$folder/")")\"" "$OUTPUT" ||
    { echo "FAIL: the folder button does not name $folder"; status=1; }
  grep -qF "control 23 button label \"$movie\"" "$OUTPUT" || { echo "FAIL: the movie button does not name $movie"; status=1; }
  return $status
}
