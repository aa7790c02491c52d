# Every file of the run under its real name; then the demo with an output folder named with "é" on
# the command line, its window picture naming that folder.
set -u
source "$(dirname "$0")/check-lib.sh"
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
expect_kept_run "dossier é" "scène é.mov" 3 "scène.scene" "fenêtre.svg" "image é.png" || fail=1

host=./tolvex-host
[ "$TARGET" = win32 ] && host=./tolvex-host.exe
out="$APP/démo é"
status=0
(cd "$APP" && $HOST_RUN "$host" demo --frames 2 --size 16x12 --quality 1 --out "$(target_path "$out")") >demo.txt 2>&1 ||
  status=$?
tail -n 3 demo.txt
[ "$status" -eq 0 ] || { cat demo.txt; bad "the demo into $out ended with status $status"; }
[ "$(tail -n 1 demo.txt)" = "Results in: $(target_path "$out")" ] || bad "the demo did not name $out as its results"
# Everything of both runs under its real name.
names=()
for f in summary.txt window.svg section0-depth-fog.mov section1-glow-colour-grade.mov work/QUENBRIXEL_Eff1_0001.txt; do
  names+=("démo é/$f")
done
for f in "scène é.mov" "scène.scene" "fenêtre.svg" "image é.png"; do names+=("dossier é/$f"); done
expect_real_names "${names[@]}" || fail=1
grep -qF "FULL PATH $(target_path "$out/section0-depth-fog.mov")" "$out/window.svg" ||
  bad "the demo's window picture does not name $out"
exit $fail
