#!/usr/bin/env bash
# Time and peak resident size of a case whose golden file is 2 GiB that were never written (a
# sparse file): the exit-code file, then the output file. Each must be refused by its size,
# unread. Prints both figures per file, and fails above 1 second or 50 MB.
#
#   benchmarks/large_golden_file.sh [build dir]
set -euo pipefail
build=${1:-build}
golden=$(mktemp -d)
time_report=$(mktemp)
report=$(mktemp)
trap 'rm -rf "$golden" "$time_report" "$report"' EXIT
failed=0
for file in flood.exitcode flood.stdout; do
  echo 0 >"$golden/flood.exitcode"
  : >"$golden/flood.stdout"
  truncate -s 2G "$golden/$file"
  status=0
  LARGE_OUTPUT_GOLDEN_DIR=$golden LARGE_OUTPUT_BYTES=10 /usr/bin/time -v \
    "$build/benchmarks/large_output_case" --exact large_output_passes 2>"$time_report" >"$report" || status=$?
  if [[ $status -ne 101 ]] ||
    ! grep -qF "Failed to read $golden/$file: larger than 1 GiB, the limit for a golden file" "$report"; then
    echo "$file: expected the case to fail on the file's size (status 101), got status $status" >&2
    cat "$report" "$time_report" >&2
    exit 1
  fi
  peak_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$time_report")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$time_report")
  awk -v file="$file" -v peak="$peak_kib" -v wall="$wall" 'BEGIN {
    n = split(wall, part, ":"); seconds = 0
    for (i = 1; i <= n; i++) seconds = seconds * 60 + part[i]
    printf "%s of 2 GiB: refused in %.2f s, peak resident %.1f MB\n", file, seconds, peak * 1024 / 1e6
    exit seconds >= 1 || peak * 1024 >= 50e6
  }' || failed=1
done
exit $failed
