#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runner/console/run_summary.h"
#include "runner/run/case.h"
#include "runner/run/io_result.h"
#include "runner/run/outcome.h"

namespace runner {

/// Counts kept by a listing.
struct ListingCounts {
  std::size_t tests = 0;
  std::size_t benchmarks = 0;
  std::size_t ignored = 0;
};

/// Everything reaches a report through this interface, on the main thread only. The
/// operations are declared in the order they fire.
class ReportFormatter {
 public:
  virtual ~ReportFormatter() = default;

  virtual IoStatus on_list_start() = 0;
  virtual IoStatus on_list_case(const CaseDescriptor& desc, std::string_view kind_word) = 0;
  virtual IoStatus on_list_end(const ListingCounts& counts) = 0;

  virtual IoStatus on_run_start(std::size_t case_count, std::optional<std::uint64_t> shuffle_seed) = 0;
  virtual IoStatus on_case_start(const CaseDescriptor& desc) = 0;
  virtual IoStatus on_case_long_running(const CaseDescriptor& desc) = 0;
  /// `summary` does not count this case yet.
  virtual IoStatus on_case_result(const CaseDescriptor& desc, const CaseOutcome& outcome,
                                  const std::optional<Duration>& exec_time,
                                  std::string_view stdout_bytes, const RunSummary& summary) = 0;
  /// Writes the final report; true when no case counted as failed.
  virtual IoResult<bool> on_run_end(const RunSummary& summary) = 0;
};

}  // namespace runner
