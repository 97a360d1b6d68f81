#!/usr/bin/env bash
# Peak resident size of a passing case whose tool writes a large output to each stream,
# against the bytes captured (both streams): capture and checks should hold the output about
# once. Prints the peak and the ratio.
#
#   benchmarks/large_output_memory.sh [build dir] [MiB per stream, default 300]
set -euo pipefail
build=${1:-build}
mib=${2:-300}
bytes=$((mib * 1000 * 1000))
golden=$(mktemp -d)
trap 'rm -rf "$golden"' EXIT
echo 0 >"$golden/flood.exitcode"
head -c "$bytes" /dev/zero | tr '\0' x >"$golden/flood.stdout"
report=$(mktemp)
LARGE_OUTPUT_GOLDEN_DIR=$golden LARGE_OUTPUT_BYTES=$bytes \
  /usr/bin/time -v "$build/benchmarks/large_output_case" 2>"$report" >/dev/null || {
  cat "$report"
  exit 1
}
peak_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$report")
rm -f "$report"
captured=$((2 * bytes))
awk -v peak="$peak_kib" -v captured="$captured" 'BEGIN {
  printf "captured %.0f MB, peak resident %.0f MB, ratio %.2f\n", captured / 1e6, peak * 1024 / 1e6, peak * 1024 / captured
}'
