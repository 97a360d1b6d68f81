#!/usr/bin/env bash
# The whole runner on N trivially passing cases with two threads, against creating and joining
# the same number of bare threads two at a time; and the same at 2N, to show that the cost per
# case does not grow with the number of cases.
#
#   benchmarks/runner_overhead.sh [build dir] [N]
set -euo pipefail
build=${1:-build}
count=${2:-10000}
double=$((count * 2))
hyperfine --warmup 2 --runs ${RUNS:-10} --export-markdown "${build}/runner_overhead.md" \
  --export-json "${build}/runner_overhead.json" \
  -n "bare threads x${count}" "${build}/benchmarks/thread_spawn_baseline ${count}" \
  -n "runner x${count}" "SAMPLE_CASE_COUNT=${count} GOLDEN_THREADS=2 ${build}/tests/generated_suite > /dev/null" \
  -n "bare threads x${double}" "${build}/benchmarks/thread_spawn_baseline ${double}" \
  -n "runner x${double}" "SAMPLE_CASE_COUNT=${double} GOLDEN_THREADS=2 ${build}/tests/generated_suite > /dev/null"
