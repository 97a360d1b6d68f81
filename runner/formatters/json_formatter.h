#pragma once

#include "runner/console/terminal.h"
#include "runner/run/report_formatter.h"

namespace runner {

/// One JSON object per event, each on its own line, in a fixed textual form (member order,
/// spacing, number forms) that consumers may match byte for byte. Keeps no state between
/// events; never coloured.
class JsonFormatter final : public ReportFormatter {
 public:
  explicit JsonFormatter(Terminal& out) : out_(out) {}

  IoStatus on_list_start() override;
  IoStatus on_list_case(const CaseDescriptor& desc, std::string_view kind_word) override;
  IoStatus on_list_end(const ListingCounts& counts) override;

  IoStatus on_run_start(std::size_t case_count, std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus on_case_start(const CaseDescriptor& desc) override;
  IoStatus on_case_long_running(const CaseDescriptor& desc) override;
  IoStatus on_case_result(const CaseDescriptor& desc, const CaseOutcome& outcome,
                          const std::optional<Duration>& exec_time, std::string_view stdout_bytes,
                          const RunSummary& summary) override;
  IoResult<bool> on_run_end(const RunSummary& summary) override;

 private:
  /// Hands one complete line to the output in a single write, so that a reader never sees
  /// half a line, then flushes it.
  IoStatus write_line(const std::string& line);

  Terminal& out_;
};

}  // namespace runner
