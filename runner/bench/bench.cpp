// Placeholder until benchmark mode lands.
#include "runner/bench/bench.h"

namespace runner {

CompletionRecord run_benchmark(std::size_t case_id, const CaseDescriptor& desc, bool) {
  return CompletionRecord{case_id, desc, CaseOutcome::failed(), std::nullopt, {}};
}

CaseResult run_benchmark_as_test(BenchmarkFunction) { return std::string("benchmarks are not supported yet"); }

std::string bench_text(const BenchMeasurements&) { return {}; }

Summary summarize(std::span<const double>) { return {}; }

}  // namespace runner
