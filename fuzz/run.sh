#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) in build/fuzz
# and runs them in parallel over the machine's cores, each from its committed corpus in
# fuzz/corpus/TARGET (copied, so the run never changes the repository).
#
#   fuzz/run.sh [--smoke] [--seconds N] [TARGET ...]
#
# --smoke: the bounded run of `make test`: every target at most 5 minutes of wall-clock together.
# Default (`make fuzz`): FUZZ_SECONDS (600) per target. Any crash, leak, overflow, undefined
# behaviour, failed check or hang (an input that runs longer than 10 s) fails the run; its input
# is kept in build/fuzz/artifacts/TARGET/. A line for each target says its result the moment it
# finishes; the per-target executions go to build/fuzz/summary.txt as well.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/fuzz
jobs=${JOBS:-$(nproc)}
smoke=0 seconds=${FUZZ_SECONDS:-600}
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=1; shift ;;
    --seconds) seconds=$2; shift 2 ;;
    -*) echo "fuzz/run.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/targets/fuzz_*.cpp; do n=$(basename "$f" .cpp); targets+=("${n#fuzz_}"); done
fi
if [ $smoke -eq 1 ]; then
  # Rounds of at most $jobs targets each share 240 s of fuzzing (the build comes before).
  rounds=$(( (${#targets[@]} + jobs - 1) / jobs ))
  seconds=$(( 240 / rounds ))
  [ $seconds -gt 60 ] && seconds=60
fi

echo "=== fuzz: build (clang) in $out"
mkdir -p "$out"
cmake -S fuzz -B "$out" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >"$out/configure.log" 2>&1 ||
  { cat "$out/configure.log" >&2; echo "fuzz: configure failed" >&2; exit 1; }
cmake --build "$out" -j "$jobs" >"$out/build.log" 2>&1 || { tail -40 "$out/build.log" >&2; echo "fuzz: build failed" >&2; exit 1; }

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:${ASAN_OPTIONS_EXTRA:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_one() { # target seconds
  local t=$1 s=$2 work=$out/corpus-work/$1 art=$out/artifacts/$1
  rm -rf "$work" && mkdir -p "$work" "$art"
  cp fuzz/corpus/"$t"/* "$work"/ 2>/dev/null || true
  # A private TMPDIR: the header target writes its input file there.
  mkdir -p "$out/tmp/$t"
  TMPDIR=$out/tmp/$t timeout -k 10 $((s + 60)) "$out/fuzz_$t" -max_total_time="$s" -timeout=10 -rss_limit_mb=2048 \
    -max_len=12000 -print_final_stats=1 -artifact_prefix="$art/" "$work" >"$out/log_$t.txt" 2>&1
  local rc=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log_$t.txt" | tail -1)
  if [ $rc -eq 0 ]; then
    echo "$t ok ${s}s ${runs:-0}"
  else
    echo "$t FAILED(rc=$rc) ${s}s ${runs:-0}"
  fi
}
export -f run_one
export out

echo "=== fuzz: ${#targets[@]} targets, ${seconds}s each, $jobs at a time: ${targets[*]}"
# A line for each target the moment it finishes (they run side by side, each for its whole time).
: >"$out/summary.txt"
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {} '"$seconds" | {
  finished=0
  while read -r t result time runs; do
    finished=$((finished + 1))
    echo "$t $result $time $runs" >>"$out/summary.txt"
    echo "fuzz: $t $result after $time, $runs executions ($finished of ${#targets[@]} targets done)"
  done
}
status=0
while read -r t result _; do
  if [ "$result" != ok ]; then
    status=1
    echo "--- fuzz_$t: $(grep -m1 -E 'ERROR|fuzz check failed|runtime error' "$out/log_$t.txt")" >&2
    echo "    log: $out/log_$t.txt, input: $(ls "$out/artifacts/$t" 2>/dev/null | head -1)" >&2
  fi
done <"$out/summary.txt"
[ -s "$out/summary.txt" ] || status=1
if [ $status -eq 0 ]; then echo "=== fuzz: all targets clean (per target in $out/summary.txt)"; fi
exit $status
