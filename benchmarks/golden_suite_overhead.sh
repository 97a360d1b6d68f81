#!/usr/bin/env bash
# The whole golden suite against the bare cost of starting the same processes, on one thread and
# on two: golden_suite_bare (the same invocations from a plain program, outputs to /dev/null,
# nothing judged) is the bare cost; golden_suite_bare.sh does the same from bash. The suite's own
# overhead is its mean time over the bare program's, minus one; the goal is under 15%.
#
#   benchmarks/golden_suite_overhead.sh [build dir] [runs]
#
# On a busy machine golden_suite_interleaved.py gives steadier numbers.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-40}
zix="$PWD/target/debug/zix.exe"
suite="$build/tests/golden_zix"
json="$build/golden_suite_overhead.json"

hyperfine --warmup 3 --runs "$runs" --export-json "$json" --export-markdown "$build/golden_suite_overhead.md" \
  -n "bare program, 1 lane" "$build/benchmarks/golden_suite_bare '$zix' 1" \
  -n "bare bash, 1 lane" "bash benchmarks/golden_suite_bare.sh '$zix' 1" \
  -n "suite, 1 thread" "GOLDEN_THREADS=1 $suite > /dev/null" \
  -n "bare program, 2 lanes" "$build/benchmarks/golden_suite_bare '$zix' 2" \
  -n "bare bash, 2 lanes" "bash benchmarks/golden_suite_bare.sh '$zix' 2" \
  -n "suite, 2 threads" "GOLDEN_THREADS=2 $suite > /dev/null"

# Wall time is noisy on a shared machine, so the median and the CPU time (user + system) are
# shown beside the mean.
python3 - "$json" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
cpu = lambda r: r["user"] + r["system"]
measures = (("mean", lambda r: r["mean"]), ("median", lambda r: r["median"]), ("cpu", cpu))
for lanes, threads in (("1 lane", "1 thread"), ("2 lanes", "2 threads")):
    suite = results[f"suite, {threads}"]
    for kind in ("program", "bash"):
        bare = results[f"bare {kind}, {lanes}"]
        parts = [f"{name} {f(suite) * 1000:.1f}/{f(bare) * 1000:.1f} ms ({100 * (f(suite) / f(bare) - 1):+.1f}%)"
                 for name, f in measures]
        print(f"suite, {threads} vs bare {kind}, {lanes}: " + "; ".join(parts))
PY
