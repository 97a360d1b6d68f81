#pragma once

#include <cstddef>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/run/case.h"
#include "runner/time/time_limits.h"

namespace runner {

/// A reported case and the output bytes that its results section shows.
struct ReportedCase {
  CaseDescriptor desc;
  std::string output;
};

/// Counts and lists of a run, kept by the console handler and read by every formatter.
struct RunSummary {
  std::size_t total = 0;
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  std::optional<Duration> exec_time;
  std::map<std::string, std::pair<double, double>, std::less<>> bench_metrics;  ///< median, spread
  std::vector<ReportedCase> failures;
  std::vector<ReportedCase> successes;
  std::vector<ReportedCase> ignored_cases;
  std::vector<ReportedCase> time_limit_failures;
  bool show_output = false;

  std::size_t current_test_count() const { return passed + failed + ignored + measured; }
};

}  // namespace runner
