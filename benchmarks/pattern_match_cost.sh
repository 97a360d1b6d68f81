#!/usr/bin/env bash
# Time and peak resident size of judging texts against golden texts with placeholders, one
# case a run (benchmarks/pattern_match_cost.cpp): a 20 MB line against `[..]aaaa…[..]`, many
# lines against runs between `...` lines, and an update. Fails when the long line takes 10 s
# or more, or 200 MB or more.
#
#   benchmarks/pattern_match_cost.sh [build dir]
set -euo pipefail
build=${1:-build}
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
run() {
  /usr/bin/time -v "$build/benchmarks/pattern_match_cost" "$@" 2>"$report" | tr -d '\n'
  local peak seconds
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$report")
  seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$report")
  echo "; wall $seconds, peak resident $((peak / 1024)) MiB"
  if [[ $1 == long-line* ]] && ((peak >= 200 * 1000)); then status=1; fi
  if [[ $1 == long-line* ]] && ! awk -v t="$seconds" 'BEGIN { n = split(t, p, ":"); exit !(p[n] + 60 * p[n - 1] < 10) }'; then
    status=1
  fi
}
run long-line 20000000
run long-line-miss 20000000
run dot-run 1000000
run dot-plain 10000000
run update 1000000
exit $status
