#!/usr/bin/env bash
# Peak resident size of a case whose tool writes a large standard error without the token it
# is checked for, so the case fails and its message shows that output; and the size of the
# report. Prints both with the peak's ratio to the output, and fails above a ratio of 1.5.
#
#   benchmarks/large_stderr_memory.sh [build dir] [MiB, default 1024]
set -euo pipefail
build=${1:-build}
mib=${2:-1024}
bytes=$((mib * 1024 * 1024))
time_report=$(mktemp)
report=$(mktemp)
trap 'rm -f "$time_report" "$report"' EXIT
status=0
LARGE_OUTPUT_BYTES=$bytes /usr/bin/time -v "$build/benchmarks/large_output_case" \
  --exact large_stderr_fails_its_token_check 2>"$time_report" >"$report" || status=$?
if [[ $status -ne 101 ]] || ! grep -q '^test large_stderr_fails_its_token_check ... FAILED$' "$report"; then
  echo "expected the case to fail (status 101), got status $status" >&2
  cat "$time_report" >&2
  exit 1
fi
peak_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$time_report")
report_bytes=$(wc -c <"$report")
awk -v peak="$peak_kib" -v output="$bytes" -v report="$report_bytes" 'BEGIN {
  ratio = peak * 1024 / output
  printf "standard error %.0f MiB, peak resident %.0f MiB, ratio %.2f, report %d bytes\n", output / 1048576, peak / 1024, ratio, report
  exit ratio > 1.5
}'
