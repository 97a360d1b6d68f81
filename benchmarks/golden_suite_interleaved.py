#!/usr/bin/env python3
"""The golden suite against golden_suite_bare, runs interleaved.

hyperfine runs each command's batch in turn, so on a shared machine a burst of load can land on
one command only. Alternating the commands run by run spreads it evenly; the medians of wall
time and CPU time (user + system of the process tree) are compared.

    benchmarks/golden_suite_interleaved.py [build dir] [rounds]
"""
import os
import resource
import statistics
import subprocess
import sys
import time

os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
build = sys.argv[1] if len(sys.argv) > 1 else "build"
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 100
zix = os.path.abspath("target/debug/zix.exe")
bare = os.path.join(build, "benchmarks", "golden_suite_bare")
suite = os.path.join(build, "tests", "golden_zix")

commands = {
    "bare, 1 lane": ([bare, zix, "1"], {}),
    "suite, 1 thread": ([suite], {"GOLDEN_THREADS": "1"}),
    "bare, 2 lanes": ([bare, zix, "2"], {}),
    "suite, 2 threads": ([suite], {"GOLDEN_THREADS": "2"}),
}
wall = {name: [] for name in commands}
cpu = {name: [] for name in commands}
for _ in range(rounds):
    for name, (argv, extra) in commands.items():
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, env=dict(os.environ, **extra), check=True)
        wall[name].append(time.perf_counter() - start)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu[name].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)

for suite_name, bare_name in (("suite, 1 thread", "bare, 1 lane"), ("suite, 2 threads", "bare, 2 lanes")):
    for measure, samples in (("wall", wall), ("cpu", cpu)):
        s, b = statistics.median(samples[suite_name]), statistics.median(samples[bare_name])
        print(f"{suite_name} vs {bare_name}: median {measure} {s * 1000:.1f} ms vs {b * 1000:.1f} ms,"
              f" overhead {100 * (s / b - 1):+.1f}%")
