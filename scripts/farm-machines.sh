#!/usr/bin/env bash
# A farm of separate machines on this computer: K client machines and one NFS server, each a Linux
# kernel of its own run as a process (Debian's user-mode-linux), with its own NFS client, lockd and
# statd. They sit on one bridge in a network namespace of their own (10.250.77.0/24, nothing
# outside it). The server (srv, 10.250.77.1) exports an ext4 image and runs slurmctld; every
# client (m1..mK, 10.250.77.11..) mounts the share at /mnt/farm and runs one slurmd.
#
#   scripts/farm-machines.sh up DIR [--machines K] [--nfs 4.2|3]
#        starts the machines (K = 3, NFSv4.2), nothing when they are up; up with the other --nfs
#        mounts the share again with that version
#   scripts/farm-machines.sh down DIR              stops them, nothing when they are down
#   scripts/farm-machines.sh run DIR [--machines K] [--nfs 4.2|3] -- COMMAND [ARG...]
#        runs COMMAND on m1, in this working directory (/ where m1 does not see it), with SLURM_CONF set; on the machines of
#        DIR when they are up, else on machines it starts and stops again afterwards
#   scripts/farm-machines.sh on DIR MACHINE -- COMMAND [ARG...]    runs COMMAND on one machine
#   scripts/farm-machines.sh kill DIR MACHINE      ends one machine at once, as a power cut does
#
# Every machine sees this computer's files read-only under the same paths (so the scripts and an
# installed host folder), DIR read-write, and its own /run, /tmp and /mnt. The packages come from
# `make deps` (user-mode-linux, nfs-kernel-server, kmod, slurm-wlm). The server's NFSv4 lease and
# grace period and lockd's grace period are 15 s instead of 90, so that a fresh server serves at
# once. DIR holds the machines' consoles (log/), the export image, Slurm's configuration and state
# (slurm/), the pid file of each machine (run/), and files/, which every machine and this computer
# see read-write under the same path (for what they hand over; kept across up and down). It needs root, network namespaces and /dev/net/tun:
# where one is missing it says so and exits with 77. It stops only the machines it started, by
# their pid files, and what runs in its own namespace; it refuses a DIR that holds anything else.
# Exit status: 0 done, 1 failed, 2 bad command line, 77 this computer cannot run the machines.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  [ -z "${1:-}" ] || echo "farm-machines: $1" >&2
  echo "usage: scripts/farm-machines.sh up DIR [--machines K] [--nfs 4.2|3] | down DIR | run DIR [--machines K] [--nfs 4.2|3] -- COMMAND [ARG...] | on DIR MACHINE -- COMMAND [ARG...] | kill DIR MACHINE" >&2
  exit 2
}
fail() { echo "farm-machines: $*" >&2; exit 1; }
say() { echo "farm-machines: $*" >&2; }
cannot() { echo "farm-machines: cannot run the machines here: $*" >&2; exit 77; }

# --help: the comment at the top of this script.
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  sed -n '2,/^set -uo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
  exit 0
fi
verb=${1:-} dir=${2:-}
case "$verb" in up | down | run | on | kill) ;; "") usage "no verb given" ;; *) usage "unknown verb \"$verb\"" ;; esac
[ -n "$dir" ] || usage "no DIR given"
shift 2
machine=""
if [ "$verb" = on ] || [ "$verb" = kill ]; then
  machine=${1:-}
  [[ $machine =~ ^(srv|m[1-9][0-9]?)$ ]] || usage "$verb needs a machine: srv, m1, m2, ..."
  shift
fi
machines=3 machines_given=0 nfs=4.2 nfs_given=0 command=()
while [ $# -gt 0 ]; do
  case "$1" in
    --machines | --nfs)
      [ "$verb" = up ] || [ "$verb" = run ] || usage "$verb takes no $1"
      [ $# -ge 2 ] || usage "$1 needs a value"
      if [ "$1" = --machines ]; then
        [[ $2 =~ ^[1-9]$ ]] || usage "--machines takes 1 to 9 machines, not \"$2\""
        machines=$2 machines_given=1
      else
        [ "$2" = 4.2 ] || [ "$2" = 3 ] || usage "--nfs takes 4.2 or 3, not \"$2\""
        nfs=$2 nfs_given=1
      fi
      shift 2 ;;
    --)
      [ "$verb" = run ] || [ "$verb" = on ] || usage "only run and on take a command"
      shift; command=("$@"); break ;;
    *) usage "unknown argument \"$1\"" ;;
  esac
done
{ [ "$verb" != run ] && [ "$verb" != on ]; } || [ ${#command[@]} -gt 0 ] || usage "$verb needs -- COMMAND"

if [ "$verb" = down ]; then
  [ -d "$dir" ] || exit 0
else
  mkdir -p "$dir" 2>/dev/null || fail "cannot make $dir"
fi
dir=$(cd "$dir" && pwd)
marker=$dir/.farm-machines
[ -e "$marker" ] || [ -z "$(ls -A "$dir")" ] ||
  fail "$dir is not a farm of farm-machines.sh (no .farm-machines in it); choose another DIR"
[[ $dir =~ ^/[A-Za-z0-9_./-]+$ ]] || fail "DIR must be a path of letters, digits and _ . / -: \"$dir\""

net=10.250.77
# The namespace is this folder's own, so that farms in other folders never meet.
ns=tolvex-farm-$(cksum <<<"$dir" | cut -d' ' -f1)
share=/mnt/farm
slurm=$dir/slurm

# record KEY: what the marker records of the machines that are up (machines, nfs).
record() { sed -n "s/^$1=//p" "$marker" 2>/dev/null; }
# clients: m1..mK of the farm that is up (or about to be).
clients() { local i n=${1:-$(record machines)}; for ((i = 1; i <= ${n:-0}; i++)); do echo "m$i"; done; }
# alive NAME: the machine's kernel (the process its pid file names) runs, and is this farm's.
alive() {
  local pid state
  pid=$(cat "$dir/run/$1.pid" 2>/dev/null) && [[ $pid =~ ^[0-9]+$ ]] || return 1
  state=$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null) && [ -n "$state" ] && [ "$state" != Z ] || return 1
  tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "FARMDIR=$dir "
}

# on NAME SCRIPT: runs SCRIPT (bash) in machine NAME through its agent, its output streamed here;
# its status. Fails when the machine's kernel ends meanwhile.
on() {
  local name=$1 script=$2 box=$dir/cmd/$1 id tailer status
  id=$(date +%s%N)$RANDOM
  alive "$name" || { say "$name is not running"; return 1; }
  printf '%s\n' "$script" >"$box/$id.sh.tmp" && mv "$box/$id.sh.tmp" "$box/$id.sh" || return 1
  until [ -e "$box/$id.out" ] || ! alive "$name"; do sleep 0.1; done
  tail -n +1 -F "$box/$id.out" 2>/dev/null &
  tailer=$!
  while [ ! -e "$box/$id.rc" ] && alive "$name"; do sleep 0.2; done
  sleep 0.3
  kill "$tailer" 2>/dev/null
  wait "$tailer" 2>/dev/null
  status=$(cat "$box/$id.rc" 2>/dev/null) || { say "$name ended while it ran a command"; return 1; }
  rm -f "$box/$id".*
  return "$status"
}
# quiet_on NAME SCRIPT: on without the output.
quiet_on() { on "$@" >/dev/null 2>&1; }

stop_machine() { # NAME [now]: halts it (at once with now), waits for its kernel, kills what is left
  local name=$1 pid i
  pid=$(cat "$dir/run/$name.pid" 2>/dev/null) || return 0
  if alive "$name"; then
    if [ "${2:-}" != now ]; then
      touch "$dir/cmd/$name/halt" 2>/dev/null
      i=0
      while alive "$name" && [ $((i += 1)) -le 100 ]; do sleep 0.1; done
    fi
    # The kernel's own helper processes are in its process group.
    alive "$name" && kill -KILL -- "-$pid" 2>/dev/null
    for ((i = 0; i < 50; i++)); do alive "$name" || break; sleep 0.1; done
  fi
  rm -f "$dir/run/$name.pid"
}

stop() {
  local name p i
  [ -e "$marker" ] || return 0
  for name in $(clients) srv; do stop_machine "$name"; done
  if ip netns list 2>/dev/null | grep -qx -- "$ns\( .*\)\?"; then
    # Whatever still runs in the farm's own namespace is the farm's.
    for ((i = 0; i < 50; i++)); do
      p=$(ip netns pids "$ns" 2>/dev/null)
      [ -n "$p" ] || break
      kill -KILL $p 2>/dev/null
      sleep 0.1
    done
    ip netns del "$ns" 2>/dev/null || say "cannot remove the network namespace $ns"
  fi
  sed -i '/^up=/d' "$marker" 2>/dev/null
}

# start_machine NAME ADDRESS TAP [KERNEL ARGS]: starts a machine's kernel in the farm's namespace.
start_machine() {
  local name=$1 address=$2 tap=$3
  shift 3
  rm -rf "$dir/cmd/$name" "$dir/uml/$name"
  mkdir -p "$dir/cmd/$name"
  setsid ip netns exec "$ns" linux.uml mem=640M root=/dev/root rootfstype=hostfs rootflags=/ ro \
    init="$dir/init.sh" eth0=tuntap,fm-tap$tap umid="$name" uml_dir="$dir/uml" con=null con0=null,fd:1 \
    FARMNAME="$name" FARMIP="$address" FARMDIR="$dir" "$@" </dev/null >"$dir/log/$name.kernel" 2>&1 &
  echo $! >"$dir/run/$name.pid"
}
# booted NAME: waits for the machine's agent.
booted() {
  local name=$1 i
  for ((i = 0; i < 1200; i++)); do
    grep -q '^booted ' "$dir/log/$name.console" 2>/dev/null && return 0
    alive "$name" || break
    sleep 0.1
  done
  fail "$name did not boot; the end of its console and kernel output:$(printf '\n%s' "$(tail -n 5 "$dir/log/$name.console" "$dir/log/$name.kernel" 2>/dev/null)")"
}

write_init() {
  cat >"$dir/init.sh" <<'EOF'
#!/bin/bash
# PID 1 of a machine: its own /run, /tmp, /var/lib/nfs and /mnt; the farm's folder read-write from
# the computer; an agent that runs each cmd/NAME/*.sh once (output .out, status .rc) until
# cmd/NAME/halt appears.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devpts devpts /dev/pts
for d in /run /tmp /var/lib/nfs /mnt; do mount -t tmpfs tmp $d; done
# Slurm's cgroup/v1 plug-in wants a freezer hierarchy.
mount -t tmpfs cg /sys/fs/cgroup; mkdir /sys/fs/cgroup/freezer; mount -t cgroup -o freezer none /sys/fs/cgroup/freezer
mkdir -p "$FARMDIR" && mount -t hostfs -o "$FARMDIR" none "$FARMDIR"
ln -sfn /proc/self/fd /dev/fd
for i in 0 1 2; do ln -sfn /proc/self/fd/$i /dev/$(echo stdin stdout stderr | cut -d' ' -f$((i + 1))); done
mkdir -p /run/rpcbind /var/lib/nfs/sm /var/lib/nfs/sm.bak /var/lib/nfs/v4recovery /mnt/farm
touch /var/lib/nfs/etab /var/lib/nfs/rmtab /var/lib/nfs/state
exec >"$FARMDIR/log/$FARMNAME.console" 2>&1
# What a command writes reaches the computer's file within a second.
echo 100 >/proc/sys/vm/dirty_writeback_centisecs; echo 100 >/proc/sys/vm/dirty_expire_centisecs
hostname "$FARMNAME"; ip link set lo up; ip addr add "$FARMIP/24" dev eth0; ip link set eth0 up
modprobe -d "$FARMDIR/modroot" sunrpc
modprobe -d "$FARMDIR/modroot" lockd nlm_grace_period=15
for m in nfsv3 nfsv4 nfsd; do modprobe -d "$FARMDIR/modroot" $m; done
rpcbind -w; rpc.statd --no-notify
echo "booted $FARMNAME $FARMIP $(uname -r)"
box=$FARMDIR/cmd/$FARMNAME
while [ ! -e "$box/halt" ]; do
  for f in "$box"/*.sh; do
    [ -e "$f" ] && [ ! -e "${f%.sh}.out" ] || continue
    : >"${f%.sh}.out"
    ( cd /; bash "$f" >>"${f%.sh}.out" 2>&1; s=$?; sync "${f%.sh}.out"; echo $s >"${f%.sh}.rc.tmp"; mv "${f%.sh}.rc.tmp" "${f%.sh}.rc" ) </dev/null &
  done
  sleep 0.1
done
umount -a -f -t nfs,nfs4 2>/dev/null; poweroff -f
EOF
  chmod +x "$dir/init.sh"
}

# mount_share VERSION: every client mounts the server's share at /mnt/farm with that NFS version.
mount_share() {
  local v=$1 name source options
  if [ "$v" = 3 ]; then source=$net.1:/mnt/export options=vers=3,hard; else source=$net.1:/ options=vers=4.2,hard; fi
  for name in $(clients); do
    on "$name" "mountpoint -q $share && { umount $share || umount -f $share; }
      mount -t nfs -o $options $source $share && test -w $share" >"$dir/log/mount-$name.txt" 2>&1 ||
      fail "$name cannot mount the share with NFS $v: $(tail -n 3 "$dir/log/mount-$name.txt")"
  done
  sed -i '/^nfs=/d' "$marker" && echo "nfs=$v" >>"$marker"
}

write_slurm_conf() {
  local i=1 name
  {
    echo "# The farm's Slurm cluster: slurmctld on srv, one slurmd on each client machine."
    echo "ClusterName=tolvexfarm"
    echo "SlurmctldHost=srv($net.1)"
    echo "SlurmctldPort=16817"
    echo "SlurmdPort=16818"
    echo "AuthType=auth/munge"
    echo "CredType=cred/munge"
    echo "AuthInfo=socket=/run/munge.socket"
    echo "SlurmUser=root"
    echo "SlurmdUser=root"
    echo "StateSaveLocation=$slurm/state"
    echo "SlurmdSpoolDir=$slurm/spool/%n"
    echo "SlurmctldPidFile=/run/slurmctld.pid"
    echo "SlurmdPidFile=/run/slurmd.pid"
    echo "SlurmctldLogFile=$slurm/log/slurmctld.log"
    echo "SlurmdLogFile=$slurm/log/slurmd-%n.log"
    echo "ProctrackType=proctrack/linuxproc"
    echo "TaskPlugin=task/none"
    echo "MpiDefault=none"
    echo "JobAcctGatherType=jobacct_gather/none"
    echo "AccountingStorageType=accounting_storage/none"
    echo "JobCompType=jobcomp/filetxt"
    echo "JobCompLoc=$slurm/log/jobcomp.txt"
    echo "SelectType=select/cons_tres"
    echo "SelectTypeParameters=CR_Core"
    echo "SchedulerParameters=batch_sched_delay=0"
    echo "MailProg=/bin/true"
    echo "ReturnToService=2"
    echo "MinJobAge=300"
    for name in $(clients); do
      echo "NodeName=$name NodeHostname=$name NodeAddr=$net.1$i CPUs=1 RealMemory=500"
      i=$((i + 1))
    done
    echo "PartitionName=farm Nodes=ALL Default=YES MaxTime=INFINITE State=UP LLN=YES"
  } >"$slurm/slurm.conf"
  printf 'CgroupPlugin=cgroup/v1\nCgroupAutomount=yes\n' >"$slurm/cgroup.conf"
}

start_slurm() {
  local munge name i idle
  rm -rf "$slurm" && mkdir -p "$slurm/state" "$slurm/log" "$slurm/munge" || fail "cannot make $slurm"
  for name in $(clients); do mkdir -p "$slurm/spool/$name"; done
  chmod 700 "$slurm/munge"
  mungekey -c -k "$slurm/munge/munge.key" || fail "mungekey could not make a key"
  write_slurm_conf
  # One munged per machine, all with the farm's key.
  munge="munged --force -S /run/munge.socket --key-file=$slurm/munge/munge.key --pid-file=/run/munged.pid --log-file=/run/munged.log --seed-file=/run/munged.seed"
  on srv "$munge && (setsid slurmctld -D -f $slurm/slurm.conf </dev/null >>$slurm/log/slurmctld.out 2>&1 &)" >>"$dir/log/slurm.txt" 2>&1 ||
    fail "slurmctld did not start on srv; see $dir/log/slurm.txt"
  for name in $(clients); do
    on "$name" "$munge && (setsid slurmd -D -f $slurm/slurm.conf -N $name </dev/null >>$slurm/log/slurmd-$name.out 2>&1 &)" >>"$dir/log/slurm.txt" 2>&1 ||
      fail "slurmd did not start on $name; see $dir/log/slurm.txt"
  done
  for ((i = 0; i < 300; i++)); do
    idle=$(on m1 "SLURM_CONF=$slurm/slurm.conf sinfo -h -N -t idle -o %N 2>/dev/null | sort -u | wc -l" 2>/dev/null)
    [ "${idle:-0}" -eq "$(record machines)" ] && return 0
    sleep 0.5
  done
  fail "the Slurm nodes did not come up idle; see $slurm/log/"
}

up() {
  local name i missing
  if [ -n "$(record up)" ]; then
    local all=1
    for name in srv $(clients); do alive "$name" || all=0; done
    if [ $all -eq 1 ]; then
      [ "$machines_given" -eq 0 ] || [ "$(record machines)" = "$machines" ] ||
        fail "the farm in $dir is up with $(record machines) machines, not $machines: run down first"
      if [ "$nfs_given" -eq 1 ] && [ "$(record nfs)" != "$nfs" ]; then
        mount_share "$nfs"
        say "the share is mounted again with NFS $nfs on $(clients | tr '\n' ' ')"
      fi
      say "the farm in $dir is up: srv and $(record machines) machines, NFS $(record nfs)"
      return 0
    fi
    say "the farm in $dir is half up: it is stopped and started afresh"
    stop
  fi
  # What this computer must allow.
  [ "$(id -u)" -eq 0 ] || cannot "it needs root (for a network namespace and tap devices)"
  [ -c /dev/net/tun ] || cannot "it needs /dev/net/tun for the machines' network"
  command -v ip >/dev/null || cannot "it needs ip (iproute2)"
  unshare --net true 2>/dev/null || cannot "it needs network namespaces (unshare --net fails)"
  missing=""
  for tool in linux.uml rpc.nfsd exportfs rpcbind rpc.statd modprobe mkfs.ext4 munged mungekey slurmctld slurmd sinfo; do
    command -v $tool >/dev/null || missing+=" $tool"
  done
  [ -z "$missing" ] || fail "missing:$missing (make deps installs user-mode-linux, nfs-kernel-server, kmod and slurm-wlm)"
  local modules
  modules=$(ls -d /usr/lib/uml/modules/*/ 2>/dev/null | head -n 1)
  [ -n "$modules" ] || fail "no modules for the machines' kernel in /usr/lib/uml/modules (user-mode-linux)"

  rm -rf "$dir/cmd" "$dir/log" "$dir/uml" "$dir/run" "$dir/modroot" "$dir/export.img" "$slurm"
  printf 'machines=%s\n' "$machines" >"$marker"
  mkdir -p "$dir/cmd" "$dir/log" "$dir/uml" "$dir/run" "$dir/files" "$dir/modroot/lib/modules" || fail "cannot make the farm's folders in $dir"
  ln -sfn "${modules%/}" "$dir/modroot/lib/modules/"
  write_init
  truncate -s 1G "$dir/export.img" && mkfs.ext4 -q -F "$dir/export.img" || fail "cannot make the export image"
  echo "up=starting" >>"$marker"
  trap 'stop' EXIT
  ip netns add "$ns" || fail "cannot add the network namespace $ns"
  ip -n "$ns" link set lo up && ip -n "$ns" link add fm-br0 type bridge && ip -n "$ns" link set fm-br0 up ||
    fail "cannot make the bridge in $ns"
  for ((i = 0; i <= machines; i++)); do
    ip -n "$ns" tuntap add fm-tap$i mode tap && ip -n "$ns" link set fm-tap$i master fm-br0 up ||
      fail "cannot make the tap device fm-tap$i in $ns"
  done
  # The server: its own kernel's nfsd over the ext4 image, with short lease and grace periods.
  start_machine srv $net.1 0 ubd0="$dir/export.img"
  i=1
  for name in $(clients "$machines"); do
    start_machine "$name" "$net.1$i" "$i"
    i=$((i + 1))
  done
  booted srv
  on srv "mkdir -p /mnt/export && mount /dev/ubda /mnt/export && chmod 1777 /mnt/export &&
    mount -t nfsd nfsd /proc/fs/nfsd && echo 15 >/proc/fs/nfsd/nfsv4leasetime && echo 15 >/proc/fs/nfsd/nfsv4gracetime &&
    exportfs -o rw,sync,no_root_squash,no_subtree_check,fsid=0 '*:/mnt/export' &&
    rpc.nfsd 8 && rpc.mountd && cat /proc/fs/nfsd/versions" >"$dir/log/nfs-server.txt" 2>&1 ||
    fail "the NFS server did not start: $(tail -n 3 "$dir/log/nfs-server.txt")"
  for name in $(clients "$machines"); do booted "$name"; done
  mount_share "$nfs"
  start_slurm
  sed -i 's/^up=.*/up=yes/' "$marker"
  trap - EXIT
  say "up: srv ($net.1) and $machines machines m1..m$machines sharing $share (NFS $nfs); export SLURM_CONF=$slurm/slurm.conf on them"
}

# command_script DIR COMMAND...: the script that runs COMMAND on a machine in this working directory.
command_script() {
  local where=$1
  shift
  printf 'cd %q 2>/dev/null || cd /\nexport SLURM_CONF=%q FARM_SHARE=%q\n' "$where" "$slurm/slurm.conf" "$share"
  printf 'exec'
  printf ' %q' "$@"
  printf '\n'
}

case "$verb" in
  up) up ;;
  down)
    stop
    say "down: $dir" ;;
  on)
    [ -n "$(record up)" ] || fail "the farm in $dir is not up"
    on "$machine" "$(command_script "$PWD" "${command[@]}")" ;;
  kill)
    [ -n "$(record up)" ] || fail "the farm in $dir is not up"
    alive "$machine" || fail "$machine is not running"
    stop_machine "$machine" now
    say "$machine ended at once" ;;
  run)
    started=0
    if [ -n "$(record up)" ] && alive srv && alive m1; then
      up
    else
      trap 'stop; say "down: $dir"' EXIT
      trap 'exit 130' INT
      trap 'exit 143' TERM
      up
      trap 'stop; say "down: $dir"' EXIT
    fi
    on m1 "$(command_script "$PWD" "${command[@]}")"
    exit ;;
esac
