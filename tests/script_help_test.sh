#!/usr/bin/env bash
# The repository's scripts say what they do: --help prints the script's own usage on standard
# output with status 0; a command line it does not take ends with status 2 and its usage.
set -u
repo=$(cd "$(dirname "$0")/.." && pwd)
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
# SCRIPT|WORDS|STATUS|a line the output must hold
while IFS='|' read -r script words want says; do
  status=0
  # shellcheck disable=SC2086
  out=$(cd "$repo" && bash "$script" $words 2>&1 </dev/null) || status=$?
  [ "$status" -eq "$want" ] || bad "$script $words: status $status, expected $want"
  grep -qF -- "$says" <<<"$out" || bad "$script $words does not say \"$says\": $out"
done <<'CASES'
scripts/farm-demo.sh|--help|0|scripts/farm-demo.sh [--engine xargs|slurm] [--resume]
scripts/farm-demo.sh|-h|0|Exit status:
scripts/farm-demo.sh|--bogus 2|2|usage: scripts/farm-demo.sh
scripts/farm-machines.sh|--help|0|scripts/farm-machines.sh up DIR [--machines K] [--nfs 4.2|3]
scripts/farm-machines.sh|up /nonexistent --nfs 4|2|usage: scripts/farm-machines.sh
cmake/wine-run.sh|--help|0|wine-run.sh [--prefix DIR] [--standalone] PROGRAM.exe [ARGS...]
cmake/wine-run.sh|-h|0|--standalone: the program finds its DLLs beside it only
cmake/wine-run.sh||2|usage: wine-run.sh
CASES
# --help goes to standard output, so that it can be paged.
[ -n "$(cd "$repo" && bash scripts/farm-demo.sh --help 2>/dev/null)" ] || bad "farm-demo.sh --help wrote nothing on standard output"
exit $fail
