#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/bench/harness.h"
#include "runner/bench/summary.h"
#include "runner/run/case.h"
#include "runner/run/outcome.h"

namespace runner {

/// Runs one benchmark function in benchmark mode on the calling thread (capturing its output
/// unless no_capture) and returns its completion record: bench_result, or failed when it
/// raised a failure or returned an error. The record has no exec_time. The budget bounds the
/// time spent measuring; the runner uses the default.
CompletionRecord run_benchmark(std::size_t case_id, const CaseDescriptor& desc, bool no_capture,
                               const BenchBudget& budget = BenchBudget());

/// Calls a benchmark function once with a harness in single mode, as an ordinary case: its
/// result and any failure it raises pass through to the caller's case boundary.
CaseResult run_benchmark_as_test(BenchmarkFunction function);

/// MB/s from bytes per iteration and the median in ns per iteration (bytes per µs); a median
/// below 1 ns counts as 1.
std::uint64_t throughput_of(std::uint64_t bytes_per_iteration, double median_ns);

/// A double truncated towards zero into an unsigned integer, saturating at both ends (NaN → 0).
std::uint64_t saturating_unsigned(double value);

/// "{:>14} ns/iter (+/- {})" with the median and the spread, plus " = {} MB/s" when there is
/// throughput.
std::string bench_text(const BenchMeasurements& measurements);

/// A non-negative number with a comma between thousands and two decimals: "1,234,567.89".
std::string thousands_text(double n);

}  // namespace runner
