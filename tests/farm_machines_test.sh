#!/usr/bin/env bash
# The farm across separate machines (scripts/farm-machines.sh: 3 client machines and an NFS server,
# each a kernel of its own), as one table over NFSv4.2 and NFSv3.
#
# Without --dead-machine: scripts/farm-demo.sh --engine slurm --spread-effect runs on m1 over one
# slurmd per machine, 6 frames of 32 x 24 in 3 render and 3 effect tasks, into a work folder on the
# share; every kept and effected frame (each file; the headers but for their time) and the movie
# must be byte for byte those of a single process on this computer's own disk, from the same scene,
# and the render and the effect tasks must each have run on all three machines.
#
# With --dead-machine: m1 holds the shared work folder's lock (tests/programs/hold_folder_lock) and
# m2 and m3 each render a frame over an earlier one, with TOLVEX_LOCK_WAIT=40; once both say they
# wait, naming the folder, its lock file and that another process or machine holds it, m1 is ended
# at once. On v4.2 the server lets the dead machine's lock go after its lease: both frames are kept
# anew. On v3 nothing lets it go: each render fails its frame at the limit, naming the lock file,
# and the earlier frames stay byte for byte, no temporary left. Either way every host ends by itself.
#
# The machines are stopped at the end, also after a failure; no namespace, process or mount of the
# test may be left. It needs root, network namespaces and /dev/net/tun: where they are missing
# farm-machines.sh says so and the test ends with 77 (skipped). Times are never checked.
#   farm_machines_test.sh BUILD_DIR [--dead-machine]
set -uo pipefail
. "$(dirname "$0")/leftovers.sh"
scripts=$(cd "$(dirname "$0")/.." && pwd)/scripts
build=$(cd "$1" && pwd)
app=$build/app
mode=farm
[ "${2:-}" != --dead-machine ] || mode=dead
dir=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-farm-machines.XXXXXX") || exit 1
cd "$dir" || exit 1
farm=$dir/machines
# What the machines and this computer hand over: the farm's own files/ folder, which both see.
x=$farm/files
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
machines() { bash "$scripts/farm-machines.sh" "$@"; }
ns=tolvex-farm-$(cksum <<<"$farm" | cut -d' ' -f1)

skipped=0
finish() {
  trap - EXIT
  local p left
  machines down "$farm" >down.txt 2>&1 || bad "farm-machines.sh down failed: $(cat down.txt)"
  for p in $(jobs -p); do wait "$p" 2>/dev/null; done
  left=$(leftovers "$dir")
  for p in $left; do bad "left running: $p $(tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline")"; kill -KILL "$p" 2>/dev/null; done
  ! ip netns list 2>/dev/null | grep -q "^$ns\b" || bad "the namespace $ns is left"
  ! grep -qF " $dir/" /proc/mounts || bad "a mount is left: $(grep -F " $dir/" /proc/mounts)"
  if [ $fail -eq 0 ]; then cd / && rm -rf "$dir"; else echo "farm machines test: its folder is kept: $dir" >&2; fi
  [ $skipped -eq 0 ] || exit 77
  exit $fail
}
trap finish EXIT
trap 'bad "interrupted"; exit 1' INT TERM
[ -x "$app/tolvex-host" ] || { bad "no host in $app"; exit 1; }

# farm-machines.sh leaves a folder alone that is not its farm's.
mkdir foreign && echo keep >foreign/file
machines up "$dir/foreign" >foreign.txt 2>&1
[ $? -eq 1 ] && grep -q 'is not a farm of farm-machines.sh' foreign.txt || bad "up in a foreign folder: $(cat foreign.txt)"
[ "$(ls -A foreign)" = file ] || bad "farm-machines.sh changed a foreign folder"

# up NFS: the machines up with that NFS version (started, started afresh or mounted again).
up() {
  machines up "$farm" --machines 3 --nfs "$1" >up.txt 2>&1
  local status=$?
  if [ $status -eq 77 ]; then cat up.txt; skipped=1; exit 0; fi
  [ $status -eq 0 ] || { bad "up --nfs $1 failed: $(tail -n 5 up.txt)"; exit 1; }
  mkdir -p "$x"
}
# on MACHINE COMMAND...: runs it on one machine.
on() { local m=$1; shift; machines on "$farm" "$m" -- "$@"; }

word() { printf '"%s"' "${1//\"/\"\"}"; }
# host NAME: runs NAME.host here with the build's host, its output in NAME.txt.
host() { (cd "$app" && ./tolvex-host run "$x/$1.host") >"$x/$1.txt" 2>&1; }

# same_frames GOT BASE: every file of BASE is in GOT with the same bytes (a header but for its
# line 4, the time it was written, and its identity lines, which every keep draws afresh), and GOT
# holds nothing else but the lock file (and the host folder of the takes, empty).
same_frames() {
  local f name
  for f in "$2"/*; do
    name=${f##*/}
    if [ "$name" = QUENBRIXEL_TOLVEX.host ]; then
      [ -z "$(ls -A "$f")" ] || bad "$f holds files"
      continue
    fi
    [ -f "$1/$name" ] || { bad "$1/$name is missing"; continue; }
    if [[ $name == *.txt ]]; then
      cmp -s <(sed -e 4d -e '/^TOLVEX /d' "$1/$name") <(sed -e 4d -e '/^TOLVEX /d' "$f") ||
        bad "$1/$name differs from the single process's header"
    else
      cmp -s "$1/$name" "$f" || bad "$1/$name differs from the single process's"
    fi
  done
  for f in "$1"/*; do
    name=${f##*/}
    [ "$name" = QUENBRIXEL_TOLVEX.lock ] || [ "$name" = QUENBRIXEL_TOLVEX.host ] || [ -e "$2/$name" ] || bad "$1/$name is more than the single process made"
  done
}

frames=6
farm_row() { # NFS
  local v=$1 out=/mnt/farm/farm-v$1 got=$x/got-v$1 base=$x/base-v$1
  up "$v"
  on m1 bash "$scripts/farm-demo.sh" --engine slurm --spread-effect --frames $frames --size 32x24 --quality 1 \
    --out "$out" --host "$app" 3 >farm-v$v.txt 2>&1
  local status=$?
  [ $status -eq 0 ] || bad "NFS $v: the farm demo on the machines ended with status $status: $(tail -n 12 farm-v$v.txt)"
  grep -q '^engine: slurm, array job [0-9]*: 3 tasks on m1 m2 m3; effect array job [0-9]*: 3 tasks on m1 m2 m3; movie job [0-9]* on m[1-3]$' farm-v$v.txt ||
    bad "NFS $v: the render and effect tasks did not run on all three machines: $(grep '^engine:' farm-v$v.txt)"
  mkdir -p "$got" "$base/work"
  on m1 cp -a "$out/work" "$out/farm.mov" "$out/farm.scene" "$got/" || { bad "NFS $v: cannot copy the farm's output"; return; }
  # The single process: the same scene, every frame kept and effected on this computer's disk.
  {
    echo "scene open $(word "$got/farm.scene")"
    echo "scene section-record 0 folder=$(word "$base/work/") movie=$(word "$base/farm.mov")"
    echo "rendering quality 1"
    echo "window open"
    echo "answer ok 0=0 1=$((frames - 1)) 2=off"
    echo "press 17"
    echo "answer ok 0=1 3=off 4=off"
    echo "press 20"
    echo 'expect not-message "error"'
    echo "expect file $(word "$base/farm.mov")"
  } >"$x/one-v$v.host"
  host one-v$v || { bad "NFS $v: the single process failed: $(tail -n 5 "$x/one-v$v.txt")"; return; }
  same_frames "$got/work" "$base/work"
  cmp -s "$got/farm.mov" "$base/farm.mov" || bad "NFS $v: the farm's movie differs from the single process's"
  [ $fail -eq 0 ] && echo "NFS $v: $frames kept and $frames effected frames and the movie byte for byte the single process's"
}

# The dead machine's lock.
limit=40
dead_row() { # NFS
  local v=$1 work=/mnt/farm/dead-v$1/work earlier=$x/earlier-v$1 got=$x/dead-got-v$1 m n
  up "$v"
  # The earlier frames 0 to 3, kept by m2.
  {
    echo "scene new dead frames=4 rate=24 size=32x24 real-color=on"
    echo "scene section-record 0 folder=$(word "$work/")"
    echo "window open"
    echo "answer ok 0=1 7=4 12=24"
    echo "press 13"
    echo "menu 22 0"
    echo "scene save $(word "$work/../dead.scene")"
    echo "answer ok 0=0 1=3 2=off"
    echo "press 17"
    echo 'expect not-message "error"'
  } >"$x/earlier-v$v.host"
  on m2 mkdir -p "$work" && on m2 bash -c "cd $(printf %q "$app") && ./tolvex-host run $(printf %q "$x/earlier-v$v.host")" >earlier-v$v.txt 2>&1 ||
    { bad "NFS $v: the earlier frames were not kept: $(tail -n 5 earlier-v$v.txt)"; return; }
  mkdir -p "$earlier" && on m2 cp -a "$work/." "$earlier/"
  # m1 holds the folder's lock until it dies.
  on m1 "$build/tests/hold_folder_lock" "$work/" >holder-v$v.txt 2>&1 &
  for ((n = 0; n < 300; n++)); do grep -q '^held' holder-v$v.txt && break; sleep 0.2; done
  grep -q '^held' holder-v$v.txt || { bad "NFS $v: m1 did not take the lock: $(cat holder-v$v.txt)"; return; }
  # m2 and m3 render frames 1 and 2 again, at another size.
  for m in m2 m3; do
    n=${m#m}; n=$((n - 1))
    {
      echo "scene open $(word "$work/../dead.scene")"
      echo "rendering size 40x30"
      echo "window open"
      echo "answer ok 0=$n 1=$n 2=off"
      echo "press 17"
    } >"$x/render-$m-v$v.host"
    on $m env TOLVEX_LOCK_WAIT=$limit bash -c "cd $(printf %q "$app") && ./tolvex-host run $(printf %q "$x/render-$m-v$v.host")" >render-$m-v$v.txt 2>&1 &
  done
  local waiting="Waiting for the work folder $work/: its lock file QUENBRIXEL_TOLVEX.lock is held by another process or machine"
  for ((n = 0; n < 600; n++)); do
    grep -qF "$waiting" render-m2-v$v.txt && grep -qF "$waiting" render-m3-v$v.txt && break
    sleep 0.2
  done
  for m in m2 m3; do grep -qF "$waiting" render-$m-v$v.txt || bad "NFS $v: $m gave no waiting line: $(cat render-$m-v$v.txt)"; done
  machines kill "$farm" m1 >kill.txt 2>&1 || bad "NFS $v: m1 could not be ended: $(cat kill.txt)"
  wait
  for m in m2 m3; do grep '^\[message\]' render-$m-v$v.txt | sed "s/^/  NFS $v, $m: /"; done
  mkdir -p "$got" && on m2 cp -a "$work/." "$got/" || { bad "NFS $v: cannot copy the work folder"; return; }
  ! ls "$got" | grep -q '\.tmp' || bad "NFS $v: temporaries left: $(ls "$got" | grep '\.tmp')"
  for m in m2 m3; do
    n=${m#m}; n=$((n - 1))
    local stem out=render-$m-v$v.txt
    stem=$(printf 'QUENBRIXEL_0_%04d' $n)
    if [ "$v" = 4.2 ]; then
      ! grep -q 'saving error' $out || bad "NFS $v: $m failed though the dead machine's lease ran out: $(cat $out)"
      [ "$(head -n 2 "$got/$stem.txt" | tr '\n' ' ')" = "40 30 " ] || bad "NFS $v: $m's frame $n was not kept anew"
      [ "$(stat -c %s "$got/$stem.i")" = 4800 ] && [ "$(stat -c %s "$got/$stem.z")" = 4800 ] ||
        bad "NFS $v: $m's frame $n is not whole"
    else
      grep -qx '\[message\] rendering result saving error = 40' $out || bad "NFS $v: $m did not fail its frame: $(cat $out)"
      grep -qF "[message] $work/QUENBRIXEL_TOLVEX.lock could not be written: another process or machine holds it" $out ||
        bad "NFS $v: $m did not name the lock file: $(cat $out)"
      for f in "$earlier"/"$stem".*; do cmp -s "$f" "$got/${f##*/}" || bad "NFS $v: the earlier ${f##*/} was not left as it was"; done
    fi
  done
  # The frames nobody rendered again are the earlier ones.
  for n in 0 3; do
    for f in "$earlier"/$(printf 'QUENBRIXEL_0_%04d' $n).*; do cmp -s "$f" "$got/${f##*/}" || bad "NFS $v: ${f##*/} changed"; done
  done
  [ $fail -eq 0 ] && echo "NFS $v: a named wait on m2 and m3, then $([ "$v" = 4.2 ] && echo "both frames kept after the lease" || echo "both frames failed at the limit, the earlier ones whole")"
}

for v in 4.2 3; do
  if [ $mode = farm ]; then farm_row $v; else dead_row $v; fi
done
exit $fail
