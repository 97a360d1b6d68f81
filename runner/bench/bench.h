#pragma once

#include <cstddef>
#include <string>

#include "runner/bench/summary.h"
#include "runner/run/case.h"
#include "runner/run/outcome.h"

namespace runner {

/// Runs one benchmark function in benchmark mode (capturing unless no_capture) and returns its
/// completion record: bench_result, or failed when it raised a failure or returned an error.
CompletionRecord run_benchmark(std::size_t case_id, const CaseDescriptor& desc, bool no_capture);

/// Calls a benchmark function once with a harness in single mode, as an ordinary case.
CaseResult run_benchmark_as_test(BenchmarkFunction function);

/// "{:>14} ns/iter (+/- {})", plus " = {} MB/s" when there is throughput.
std::string bench_text(const BenchMeasurements& measurements);

}  // namespace runner
