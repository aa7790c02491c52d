#!/usr/bin/env bash
# Runs a GoogleTest program and passes only when it ended with status 0 and its XML report holds
# every test it lists: a program that ends early (a crash, an exception nothing catches, an exit
# inside a test) writes no report or misses tests, whatever its exit status says.
#   gtest_complete.sh COMMAND...   the program, after its launcher if any (Wine), and its arguments
# The report is written into the working folder (a relative path, which Wine takes as it is).
set -uo pipefail
[ $# -ge 1 ] || { echo "usage: gtest_complete.sh COMMAND..." >&2; exit 2; }
report_dir=$(mktemp -d ./gtest-report.XXXXXX) || exit 1
trap 'rm -rf "$report_dir"' EXIT

listing=$("$@" --gtest_list_tests </dev/null) || { echo "FAIL: the program cannot list its tests" >&2; exit 1; }
listed=$(tr -d '\r' <<<"$listing" | grep -c '^  [^ ]')

"$@" --gtest_output="xml:$report_dir/report.xml" </dev/null
status=$?

report=$report_dir/report.xml
if [ ! -s "$report" ]; then
  echo "FAIL: the program ended early (status $status): no test report, $listed tests listed" >&2
  exit 1
fi
reported=$(grep -o '<testcase ' "$report" | wc -l)
if [ "$reported" -ne "$listed" ]; then
  echo "FAIL: the report holds $reported of the $listed tests listed (status $status)" >&2
  exit 1
fi
[ $status -eq 0 ] || echo "FAIL: the program ended with status $status" >&2
exit $status
