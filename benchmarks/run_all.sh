#!/usr/bin/env bash
# The speed benchmarks side by side in one run, at a size that takes a few minutes, and one table
# of each run against its floor. Build a RelWithDebInfo tree of its own for it, and for the
# one-case comparison the same of another revision (main's):
#
#   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build-bench
#   benchmarks/run_all.sh [build dir] [other revision's build dir]
#
# RUNS sets hyperfine's runs per command (default 10; 5 for the 1,000 case files). The machine's
# load is printed with the table: figures taken on a loaded machine say little.
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
other=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
zix="$here/../target/debug/zix.exe"
runs=${RUNS:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home/.claude"
export zix home

# mean <json> <index>: the mean of that command of a hyperfine export, in seconds.
mean() { jq -r ".results[$2].mean" "$1"; }
rows=()
# row <what> <run s> <floor s> <bar>: run / floor, both in ms.
row() {
  rows+=("$(awk -v w="$1" -v r="$2" -v f="$3" -v b="$4" \
    'BEGIN { printf "| %s | %.1f ms | %.1f ms | %.2fx | %s |", w, r * 1000, f * 1000, r / f, b }')")
}

echo "load before: $(uptime)"
suite="$build/tests/golden_zix"
hyperfine --warmup 2 --runs "$runs" --export-json "$work/nine.json" \
  -n "bare spawner, nine cases" "'$here/golden_suite_bare.sh' '$zix' 2" \
  -n "golden_zix, nine cases" "ZIX_BINARY='$zix' '$suite' >/dev/null" >/dev/null
row "nine cases / bare spawner" "$(mean "$work/nine.json" 1)" "$(mean "$work/nine.json" 0)" "≤ 1.10x"

one=(-n "bare, one run of the tool" "HOME='$home' '$zix' list >/dev/null 2>&1"
     -n "golden_zix --exact golden_list_empty" "ZIX_BINARY='$zix' '$suite' --exact golden_list_empty >/dev/null")
[[ -n $other ]] && one+=(-n "other revision, one case" "ZIX_BINARY='$zix' '$other/tests/golden_zix' --exact golden_list_empty >/dev/null")
hyperfine --warmup 2 --runs "$runs" --export-json "$work/one.json" "${one[@]}" >/dev/null
row "one case / bare run" "$(mean "$work/one.json" 1)" "$(mean "$work/one.json" 0)" "(for scale)"
[[ -n $other ]] && row "one case / other revision's" "$(mean "$work/one.json" 1)" "$(mean "$work/one.json" 2)" "≤ 1.00x"

RUNS=${RUNS:-5} "$here/case_files_speed.sh" "$build" 1000 >/dev/null
row "1,000 case files / xargs -P 2" "$(mean "$build/case_files_speed.json" 1)" "$(mean "$build/case_files_speed.json" 0)" "≤ 1.05x"

RUNS=$runs "$here/runner_overhead.sh" "$build" 10000 >/dev/null
row "10,000 trivial cases / thread floor" "$(mean "$build/runner_overhead.json" 1)" "$(mean "$build/runner_overhead.json" 0)" "≤ 1.15x"
row "20,000 trivial cases / 10,000" "$(mean "$build/runner_overhead.json" 3)" "$(mean "$build/runner_overhead.json" 1)" "≤ 2.1x"

generated="$build/tests/generated_suite"
hyperfine --warmup 2 --runs "$runs" -i --export-json "$work/failing.json" \
  -n "22 passing" "SAMPLE_CASE_COUNT=22 GOLDEN_THREADS=2 '$generated' >/dev/null" \
  -n "22 failing" "SAMPLE_CASE_COUNT=22 SAMPLE_CASE_FAIL=1 GOLDEN_THREADS=2 '$generated' >/dev/null" >/dev/null
row "22 failing / 22 passing cases" "$(mean "$work/failing.json" 1)" "$(mean "$work/failing.json" 0)" "within 10 ms"

echo "load after: $(uptime)"
echo
echo "| run / floor | run | floor | ratio | bar |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
