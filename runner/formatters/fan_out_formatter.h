#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runner/console/terminal.h"
#include "runner/run/report_formatter.h"

namespace runner {

/// Hands every event to the configured formatter and then to a second one that writes a copy
/// of the report elsewhere. The first error of either ends the operation; the configured
/// formatter's verdict is the run's.
class FanOutFormatter final : public ReportFormatter {
 public:
  /// `copy` writes to `copy_terminal`, which lives as long as `copy` does.
  FanOutFormatter(std::unique_ptr<ReportFormatter> primary, std::unique_ptr<Terminal> copy_terminal,
                  std::unique_ptr<ReportFormatter> copy)
      : primary_(std::move(primary)), copy_terminal_(std::move(copy_terminal)), copy_(std::move(copy)) {}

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
  std::unique_ptr<ReportFormatter> primary_;
  // Declared before the copy, so the copy is destroyed first.
  std::unique_ptr<Terminal> copy_terminal_;
  std::unique_ptr<ReportFormatter> copy_;
};

/// `formatter` fanned out to a JUnit document written to the file at `path`, which is created
/// (or emptied) now. Its errors, now and later, name the path and `origin`, what chose it
/// (such as the variable XML_OUTPUT_FILE).
IoResult<std::unique_ptr<ReportFormatter>> with_junit_file_copy(std::unique_ptr<ReportFormatter> formatter,
                                                                const std::string& path,
                                                                std::string_view origin);

}  // namespace runner
