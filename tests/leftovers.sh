# leftovers DIR: the processes (not zombies, not this shell) that name a file under DIR or hold
# one open. Sourced by the tests that start daemons or machines, which must leave nothing running.
leftovers() {
  local dir=$1 p fd
  for p in /proc/[0-9]*; do
    p=${p#/proc/}
    [ "$p" != $$ ] && [ "$p" != "$BASHPID" ] || continue
    [ "$(awk '{ print $3 }' "/proc/$p/stat" 2>/dev/null)" != Z ] || continue
    if tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline" | grep -qF -- "$dir/"; then echo "$p"; continue; fi
    for fd in "/proc/$p/fd/"*; do
      [[ $(readlink "$fd" 2>/dev/null) == "$dir/"* ]] && { echo "$p"; break; }
    done
  done
}
