#!/usr/bin/env bash
# A throw-away Slurm cluster on this machine: one slurmctld, K simulated nodes (NodeName=n1..nK,
# each its own `slurmd -N nI` on a port of its own) and a munged of its own that signs their
# messages with a key made for this cluster. Everything lives under DIR: slurm.conf, state, spool,
# logs (the jobcomp/filetxt record of every finished job is log/jobcomp.txt), the munge key and
# socket, and the pid files of the daemons it started.
#
#   scripts/slurm-local.sh up DIR [--nodes K]   starts the cluster (K = 3), nothing when it is up
#   scripts/slurm-local.sh down DIR             cancels its jobs and stops it, nothing when it is down
#   scripts/slurm-local.sh run DIR [--nodes K] -- COMMAND [ARG...]
#        runs COMMAND on the cluster SLURM_CONF names when that one is up, else on a cluster it
#        starts in DIR and stops again afterwards (also after a failure or an interrupt)
#
# For the clients: export SLURM_CONF=DIR/slurm.conf. The machine's cores and memory are shared
# among the nodes. It stops only the processes whose pid files it wrote in DIR, and refuses a DIR
# that holds anything else than its own cluster. Exit status: 0 done, 1 failed, 2 bad command line.
set -uo pipefail

usage() {
  [ -z "${1:-}" ] || echo "slurm-local: $1" >&2
  echo "usage: scripts/slurm-local.sh up DIR [--nodes K] | down DIR | run DIR [--nodes K] -- COMMAND [ARG...]" >&2
  exit 2
}
fail() { echo "slurm-local: $*" >&2; exit 1; }
say() { echo "slurm-local: $*" >&2; }

verb=${1:-} dir=${2:-}
case "$verb" in up | down | run) ;; "") usage "no verb given" ;; *) usage "unknown verb \"$verb\"" ;; esac
[ -n "$dir" ] || usage "no DIR given"
shift 2
nodes=3 nodes_given=0 command=()
while [ $# -gt 0 ]; do
  case "$1" in
    --nodes)
      [ "$verb" != down ] || usage "down takes no --nodes"
      [ $# -ge 2 ] || usage "--nodes needs a number"
      [[ $2 =~ ^[1-9][0-9]?$ ]] || usage "--nodes takes 1 to 99 nodes, not \"$2\""
      nodes=$2 nodes_given=1; shift 2 ;;
    --)
      [ "$verb" = run ] || usage "only run takes a command"
      shift; command=("$@"); break ;;
    *) usage "unknown argument \"$1\"" ;;
  esac
done
[ "$verb" != run ] || [ ${#command[@]} -gt 0 ] || usage "run needs -- COMMAND"

if [ "$verb" = down ]; then
  [ -d "$dir" ] || exit 0
else
  mkdir -p "$dir" 2>/dev/null || fail "cannot make $dir"
fi
dir=$(cd "$dir" && pwd)
conf=$dir/slurm.conf
marker=$dir/.slurm-local
run=$dir/run

# ours PID: the process PID is alive (not a zombie) and was started on this cluster's files.
ours() {
  local state
  [[ ${1:-} =~ ^[0-9]+$ ]] || return 1
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ] || return 1
  tr '\0' ' ' 2>/dev/null <"/proc/$1/cmdline" | grep -qF -- "$dir/"
}
# daemons: the names of this cluster's daemons (their pid files' names) as its slurm.conf gives them.
daemons() {
  [ -f "$conf" ] || return 0
  echo munged slurmctld
  sed -n 's/^NodeName=\([^ ]*\) .*/slurmd-\1/p' "$conf"
}
daemon_up() { ours "$(cat "$run/$1.pid" 2>/dev/null)"; }
# steps: the job steps (slurmstepd) still running for this cluster's nodes: they hold its logs open.
steps() {
  local p fd
  for p in $(pgrep -x slurmstepd); do
    for fd in "/proc/$p/fd/"*; do
      [[ $(readlink "$fd" 2>/dev/null) == "$dir/"* ]] && { echo "$p"; break; }
    done
  done
}

# Only a folder this script made, or an empty one, is used.
[ -e "$marker" ] || [ -z "$(ls -A "$dir")" ] ||
  fail "$dir is not a cluster of slurm-local.sh (no .slurm-local in it); choose another DIR"

stop() {
  local name pid i
  [ -e "$marker" ] || return 0
  if daemon_up slurmctld; then
    # A job's slurmstepd outlives its slurmd: the jobs are cancelled while the nodes are still up.
    local jobs
    mapfile -t jobs < <(SLURM_CONF=$conf squeue -h -o %A 2>/dev/null | sort -u)
    [ ${#jobs[@]} -eq 0 ] || SLURM_CONF=$conf scancel --quiet "${jobs[@]}" 2>/dev/null
    for ((i = 0; i < 300; i++)); do
      [ -z "$(SLURM_CONF=$conf squeue -h -o %A 2>/dev/null)" ] && [ -z "$(steps)" ] && break
      sleep 0.1
    done
  fi
  for name in $(daemons | tr ' ' '\n' | grep '^slurmd-') slurmctld munged; do
    pid=$(cat "$run/$name.pid" 2>/dev/null) || continue
    if ours "$pid"; then
      kill "$pid" 2>/dev/null
      i=0
      while ours "$pid" && [ $((i += 1)) -le 100 ]; do sleep 0.1; done
      ours "$pid" && { say "$name ($pid) did not stop on TERM: killed"; kill -KILL "$pid" 2>/dev/null; }
    fi
    rm -f "$run/$name.pid"
  done
  for pid in $(steps); do say "job step $pid of this cluster outlived its node: killed"; kill -KILL "$pid" 2>/dev/null; done
}

# ports_free PORT...: nothing on this machine listens on any of the TCP ports.
ports_free() {
  local hex listening=" " p
  for hex in $(awk 'FNR > 1 && $4 == "0A" { n = split($2, a, ":"); print a[n] }' /proc/net/tcp /proc/net/tcp6 2>/dev/null); do
    listening+="$((16#$hex)) "
  done
  for p in "$@"; do [[ $listening == *" $p "* ]] && return 1; done
  return 0
}

write_conf() { # BASE-PORT
  local base=$1 host cpus memory i
  host=$(hostname -s)
  cpus=$((($(nproc) + nodes - 1) / nodes))
  memory=$(awk -v k="$nodes" '/^MemTotal:/ { m = int($2 / 1024 / k); print (m > 0 ? m : 1) }' /proc/meminfo)
  {
    echo "# A throw-away cluster of scripts/slurm-local.sh; every file it uses is under $dir."
    echo "ClusterName=tolvex"
    echo "SlurmctldHost=$host(127.0.0.1)"
    echo "SlurmctldPort=$base"
    echo "SlurmdPort=$((base + 1))"
    echo "AuthType=auth/munge"
    echo "CredType=cred/munge"
    echo "AuthInfo=socket=$dir/munge/munge.socket"
    echo "SlurmUser=root"
    echo "SlurmdUser=root"
    echo "StateSaveLocation=$dir/state"
    echo "SlurmdSpoolDir=$dir/spool/%n"
    # The daemons' own pid files are not this script's: a daemon rewrites its file as it starts,
    # and one read meanwhile would find it empty and take the daemon for dead.
    echo "SlurmctldPidFile=$dir/state/slurmctld.pid"
    echo "SlurmdPidFile=$dir/spool/%n/slurmd.pid"
    # The daemons listen on the loopback address only, not on every address: the nodes on their
    # NodeAddr; the controller on the address its host name resolves to, where that is loopback.
    if [[ $(getent hosts "$host" 2>/dev/null | awk '{ print $1; exit }') == 127.* ]]; then
      echo "CommunicationParameters=NoInAddrAny,NoCtldInAddrAny"
    else
      echo "CommunicationParameters=NoInAddrAny"
    fi
    echo "SlurmctldLogFile=$dir/log/slurmctld.log"
    echo "SlurmdLogFile=$dir/log/slurmd-%n.log"
    echo "ProctrackType=proctrack/linuxproc"
    echo "TaskPlugin=task/none"
    echo "MpiDefault=none"
    echo "JobAcctGatherType=jobacct_gather/none"
    echo "AccountingStorageType=accounting_storage/none"
    echo "JobCompType=jobcomp/filetxt"
    echo "JobCompLoc=$dir/log/jobcomp.txt"
    echo "SelectType=select/cons_tres"
    echo "SelectTypeParameters=CR_Core"
    echo "SchedulerParameters=batch_sched_delay=0"
    echo "MailProg=/bin/true"
    echo "ReturnToService=2"
    echo "MinJobAge=300"
    for ((i = 1; i <= nodes; i++)); do
      echo "NodeName=n$i NodeHostname=$host NodeAddr=127.0.0.1 Port=$((base + 10 + i)) CPUs=$cpus RealMemory=$memory"
    done
    # LLN: each job goes to the least loaded node, so a farm's tasks spread over the nodes.
    echo "PartitionName=debug Nodes=ALL Default=YES MaxTime=INFINITE State=UP LLN=YES"
  } >"$conf"
}

# start NAME COMMAND...: starts a daemon in a session of its own; its pid file is written at once.
start() {
  local name=$1; shift
  setsid "$@" </dev/null >>"$dir/log/$name.out" 2>&1 &
  echo $! >"$run/$name.pid"
}

# ready: every node of the cluster is idle; 2 when a daemon died, 1 when it timed out.
ready() {
  local i name idle
  for ((i = 0; i < 600; i++)); do
    for name in $(daemons); do daemon_up "$name" || return 2; done
    idle=$(SLURM_CONF=$conf sinfo -h -N -t idle -o %N 2>/dev/null | sort -u | wc -l)
    [ "$idle" -eq "$nodes" ] && return 0
    sleep 0.1
  done
  return 1
}

up() {
  local base attempt i name status
  if [ -e "$marker" ]; then
    local known=0 alive=0 had
    for name in $(daemons); do known=$((known + 1)); daemon_up "$name" && alive=$((alive + 1)); done
    had=$(grep -c '^NodeName=' "$conf" 2>/dev/null)
    if [ "$known" -gt 0 ] && [ "$alive" -eq "$known" ]; then
      [ "$nodes_given" -eq 0 ] || [ "$had" = "$nodes" ] ||
        fail "the cluster in $dir is up with $had nodes, not $nodes: run down first"
      nodes=$had
      say "the cluster in $dir is up ($nodes nodes); export SLURM_CONF=$conf"
      return 0
    fi
    # Half up (a daemon died): what is left is stopped and the cluster started afresh.
    stop
  fi
  [ "$(id -u)" -eq 0 ] || fail "runs as root: the cluster's SlurmUser and its slurmd are root"
  command -v slurmctld >/dev/null && command -v slurmd >/dev/null && command -v munged >/dev/null ||
    fail "needs slurmctld, slurmd and munged (Debian: apt-get install slurm-wlm)"
  # A first port per folder, so that clusters in different folders seldom try the same ports.
  base=$((17817 + 100 * ($(cksum <<<"$dir" | cut -d' ' -f1) % 40)))
  for ((attempt = 0; attempt < 10; attempt++, base = 17817 + (base - 17817 + 100) % 4000)); do
    ports=("$base" $((base + 1)))
    for ((i = 1; i <= nodes; i++)); do ports+=($((base + 10 + i))); done
    ports_free "${ports[@]}" || continue
    rm -rf "$dir/state" "$dir/spool" "$dir/log" "$dir/munge" "$run"
    touch "$marker"
    mkdir -p "$dir/state" "$dir/log" "$dir/munge" "$run" || fail "cannot make the cluster's folders in $dir"
    for ((i = 1; i <= nodes; i++)); do mkdir -p "$dir/spool/n$i"; done
    chmod 700 "$dir/munge"
    mungekey -c -k "$dir/munge/munge.key" || fail "mungekey could not make a key"
    write_conf "$base"
    # Only root uses this cluster: --force lets munged serve a socket in a folder that other users
    # cannot reach (it wants every folder above the socket open to all).
    start munged munged -F --force -S "$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
      --pid-file="$dir/munge/munged.pid" --log-file="$dir/log/munged.log" --seed-file="$dir/munge/munged.seed"
    i=0
    while [ ! -S "$dir/munge/munge.socket" ] && daemon_up munged && [ $((i += 1)) -le 100 ]; do sleep 0.1; done
    [ -S "$dir/munge/munge.socket" ] || { stop; fail "munged did not start: $(tail -n 3 "$dir/log/munged.out")"; }
    start slurmctld slurmctld -D -f "$conf"
    for ((i = 1; i <= nodes; i++)); do start "slurmd-n$i" slurmd -D -f "$conf" -N "n$i"; done
    ready
    status=$?
    if [ $status -eq 0 ]; then
      say "up: $nodes nodes (n1..n$nodes), controller on port $base; export SLURM_CONF=$conf"
      return 0
    fi
    local logs
    logs=$(cat "$dir"/log/*.out 2>/dev/null)
    stop
    # Someone took a port between the check and the start: the next ports are tried.
    grep -q 'Address already in use' <<<"$logs" && continue
    [ $status -eq 2 ] && fail "a daemon died at start; the end of its logs:$(printf '\n%s' "$(tail -n 8 <<<"$logs")")"
    fail "the nodes did not come up idle; see $dir/log/"
  done
  fail "found no free ports for the cluster (tried 10 ranges from 17817)"
}

case "$verb" in
  up) up ;;
  down)
    stop
    say "down: $dir" ;;
  run)
    if [ -n "${SLURM_CONF:-}" ] && [ -f "$SLURM_CONF" ] && scontrol ping >/dev/null 2>&1; then
      say "on the running cluster of SLURM_CONF=$SLURM_CONF"
      exec "${command[@]}"
    fi
    trap 'stop; say "down: $dir"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    up
    SLURM_CONF=$conf "${command[@]}"
    exit ;;
esac
