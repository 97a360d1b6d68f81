#!/usr/bin/env bash
# N case files that each run the tool once and judge its exit code, run by the golden suite with
# two threads, against the same N runs of the tool started by xargs, two in flight; and the
# suite's listing of them alone, which is the cost of loading the case files.
#
#   benchmarks/case_files_speed.sh [build dir] [N]
#
# It fills the fixture project of golden_zix_relocated (the end-to-end tests' own, so not while
# they run) and removes it afterwards.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
count=${2:-1000}
suite="${build}/tests/golden_zix_relocated/golden_zix_relocated"
root="${build}/tests/relocated project/it's a \"quoted\" \$(touch INJECTED) & dir"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/target/debug" "$root/tests/golden/zix"
cp "$(dirname "$0")/../target/debug/zix.exe" "$root/target/debug/zix.exe"
for i in $(seq "$count"); do
  printf '[[step]]\nargs = ["list"]\n' >"$root/tests/golden/zix/speed_$i.case.toml"
  printf '0\n' >"$root/tests/golden/zix/speed_$i.exitcode"
done
zix="$root/target/debug/zix.exe"
home=$(mktemp -d)
export zix home
hyperfine --warmup 1 --runs ${RUNS:-5} --export-markdown "${build}/case_files_speed.md" \
  --export-json "${build}/case_files_speed.json" \
  -n "bare spawner x${count}" "seq ${count} | HOME=\"\$home\" xargs -P 2 -I{} \"\$zix\" list >/dev/null 2>&1" \
  -n "case files x${count}" "GOLDEN_THREADS=2 '${suite}' speed_ >/dev/null" \
  -n "loading x${count}" "'${suite}' --list >/dev/null"
rm -rf "$home"
