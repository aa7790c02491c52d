#!/usr/bin/env bash
# A power cut after a re-render costs no frame that was safe: the host keeps 8 frames of an
# animation on a fresh ext4 file system (a loop device, default options) and runs Depth fog over
# them (the effector pass), the data is synced, the host renders all 8 frames again at another
# size and runs the pass again, and 8 s later the file system is shut down without flushing its
# journal (xfs_io -x -c shutdown), as a power cut stops a disk. After mounting it again, every
# kept and every effected frame must be whole: its header and binaries one run's, byte for byte
# that run's images. Unsynced writes lose them: the old frames become empty files. With --at-once
# the file system is shut down as soon as the second run has returned, and every frame must then
# be the second run's: what a keep or a pass has put in place before it returns is on the disk
# (unsynced, the frames are all the first run's).
#
#   power_cut_test.sh BUILD_DIR [--at-once] [--keep]
#
# Needs root, a loop device, mkfs.ext4 and xfs_io (xfsprogs, which scripts/install-deps.sh
# installs); without them it says why and ends with 77 (skipped). It runs in a mount namespace of
# its own, on loop devices it attaches itself (a fresh one after the cut), so that no other
# process's namespace can hold the file system it shut down.
set -uo pipefail
build=$(cd "$1" && pwd)
shift
if [ -z "${TOLVEX_POWER_CUT_NAMESPACE:-}" ] && [ "$(id -u)" -eq 0 ] &&
  unshare --mount --propagation private true 2>/dev/null; then
  TOLVEX_POWER_CUT_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$build" "$@"
fi
at_once=0 keep=
for option in "$@"; do
  case "$option" in
    --at-once) at_once=1 ;;
    --keep) keep=--keep ;;
    *) echo "power_cut_test.sh: unknown option $option" >&2; exit 2 ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)

skip() {
  echo "power-cut test cannot run here: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "it needs root for a loop device and a mount"
[ -n "${TOLVEX_POWER_CUT_NAMESPACE:-}" ] || skip "it needs a mount namespace of its own (unshare --mount)"
for tool in losetup mkfs.ext4 mount umount xfs_io; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is missing (xfs_io comes with xfsprogs)"
done
[ -x "$build/app/tolvex-host" ] || { echo "FAIL: no host in $build/app" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-power-cut.XXXXXX")
mnt=$work/mnt
mkdir -p "$mnt"
mounted=0 loop=
finish() {
  [ $mounted -eq 1 ] && umount "$mnt" 2>/dev/null
  [ -z "$loop" ] || losetup -d "$loop" 2>/dev/null
  if [ "$1" -eq 0 ] && [ "$keep" != --keep ]; then rm -rf "$work"; else echo "power-cut test: its folder is kept: $work"; fi
  exit "$1"
}
truncate -s 192M "$work/disk.img"
mkfs.ext4 -q -F "$work/disk.img" >/dev/null 2>&1 || skip "mkfs.ext4 failed"
# attach: the image on a loop device of its own, mounted.
attach() {
  loop=$(losetup --find --show "$work/disk.img" 2>/dev/null) || return 1
  mount "$loop" "$mnt" 2>/dev/null || { losetup -d "$loop"; loop=; return 1; }
  mounted=1
}
# detach: unmounted (a file system another process still used would come back shut down) and the
# loop device let go.
detach() {
  local i
  for ((i = 0; i < 50; i++)); do
    umount "$mnt" 2>/dev/null && { mounted=0; break; }
    sleep 0.1
  done
  [ $mounted -eq 0 ] || { echo "FAIL: the shut-down file system does not unmount: $(umount "$mnt" 2>&1)" >&2; finish 1; }
  losetup -d "$loop" || { echo "FAIL: the loop device $loop is not let go" >&2; finish 1; }
  loop=
}
attach || skip "no loop device can be mounted here"

cat >"$work/first.host" <<'HOST'
scene new cut frames=8 size=160x120
window open
choose 11 0
choose 12 "Depth fog"
answer yes
answer ok
press 13
answer ok 0=1 7=8
menu 22 0
answer ok 2=on
press 17
expect file $APP/TOLVEXTemp/QUENBRIXEL_0_0007.i bytes=76800
answer ok 0=0 1=0 2=7 3=0 4=0
press 20
expect file $APP/TOLVEXTemp/QUENBRIXEL_Eff0_0007.i bytes=76800
scene save $APP/cut.scene
HOST
cat >"$work/again.host" <<'HOST'
scene open $APP/cut.scene
window open
rendering size 320x240
answer ok 2=on
press 17
expect file $APP/TOLVEXTemp/QUENBRIXEL_0_0007.i bytes=307200
answer ok 0=0 1=0 2=7 3=0 4=0
press 20
expect file $APP/TOLVEXTemp/QUENBRIXEL_Eff0_0007.i bytes=307200
HOST
run() { # app script output
  (cd "$1" && APP=$1 ./tolvex-host run "$2") >"$3" 2>&1 || { echo "FAIL: $2 in $1 (see $3)" >&2; finish 1; }
}

app=$mnt/app
cp -a "$build/app" "$app"
run "$app" "$work/first.host" "$work/first.txt"
sync
# References: the frames kept first, and the frames of the second run rendered off the disk.
cp -a "$app/TOLVEXTemp" "$work/old"
cp -a "$app" "$work/ref-app"
run "$work/ref-app" "$work/again.host" "$work/ref.txt"

run "$app" "$work/again.host" "$work/again.txt"
[ $at_once -eq 1 ] || sleep 8
xfs_io -x -c shutdown "$mnt" || { echo "FAIL: xfs_io could not shut the file system down" >&2; finish 1; }
detach
attach || { echo "FAIL: the file system does not mount again" >&2; finish 1; }

fail=0 old_frames=0 new_frames=0
for stem in QUENBRIXEL_0_000{0..7} QUENBRIXEL_Eff0_000{0..7}; do
  n=${stem#QUENBRIXEL_}
  header=$app/TOLVEXTemp/$stem.txt
  if [ ! -s "$header" ]; then
    echo "FAIL: frame $n has no header ($(stat -c %s "$header" 2>/dev/null || echo none) bytes)" >&2
    fail=1
    continue
  fi
  width=$(sed -n 1p "$header" | tr -d '\r')
  case "$width" in
    160) ref=$work/old; old_frames=$((old_frames + 1)) ;;
    320) ref=$work/ref-app/TOLVEXTemp; new_frames=$((new_frames + 1)) ;;
    *) echo "FAIL: frame $n: header width \"$width\"" >&2; fail=1; continue ;;
  esac
  # The nine lines, the frame's identity, and for an effected frame what it was made from.
  lines=10
  case $stem in QUENBRIXEL_Eff*) lines=11 ;; esac
  [ "$(wc -l <"$header")" -eq $lines ] || { echo "FAIL: frame $n: header of $(wc -l <"$header") lines" >&2; fail=1; }
  for ext in .z .i .shdcmr _c.bmp; do
    cmp -s "$app/TOLVEXTemp/$stem$ext" "$ref/$stem$ext" ||
      { echo "FAIL: frame $n: $stem$ext is not the $width-pixel run's ($(stat -c %s "$app/TOLVEXTemp/$stem$ext" 2>/dev/null || echo no) bytes)" >&2; fail=1; }
  done
done
# An effected frame records the identity of its kept frame exactly when both are the same run's.
for f in 0 1 2 3 4 5 6 7; do
  kept=$app/TOLVEXTemp/QUENBRIXEL_0_000$f.txt effected=$app/TOLVEXTemp/QUENBRIXEL_Eff0_000$f.txt
  identity=$(sed -n 's/^TOLVEX identity \([0-9a-f]\{16\}\)$/\1/p' "$kept" 2>/dev/null)
  made_from=$(sed -n 's/^TOLVEX made-from \([0-9a-f]\{16\}\) chain [0-9a-f]\{16\} settings [0-9a-f]\{16\}$/\1/p' "$effected" 2>/dev/null)
  [ -n "$identity" ] && [ -n "$made_from" ] || { echo "FAIL: frame $f: no identity (\"$identity\") or origin (\"$made_from\")" >&2; fail=1; continue; }
  same_run=0
  [ "$(sed -n 1p "$kept")" = "$(sed -n 1p "$effected")" ] && same_run=1
  if [ $same_run -eq 1 ] && [ "$made_from" != "$identity" ]; then
    echo "FAIL: frame $f: the effected frame of the same run records another kept frame ($made_from, not $identity)" >&2
    fail=1
  elif [ $same_run -eq 0 ] && [ "$made_from" = "$identity" ]; then
    echo "FAIL: frame $f: the effected frame of the other run records this kept frame ($identity)" >&2
    fail=1
  fi
done
echo "power-cut test: after the cut, $old_frames kept and effected frames of the first run and $new_frames of the second, each whole"
if [ $at_once -eq 1 ] && [ $new_frames -ne 16 ]; then
  echo "FAIL: shut down as the second run returned, $old_frames frames are the first run's" >&2
  fail=1
fi
[ $fail -eq 0 ] || finish 1
finish 0
