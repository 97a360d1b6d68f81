#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runner/console/terminal.h"
#include "runner/run/report_formatter.h"

namespace runner {

/// What the pretty and terse reports share: the case line, coloured pieces, the results
/// sections, the summary line and the listing.
class ConsoleFormatter : public ReportFormatter {
 public:
  ConsoleFormatter(Terminal& out, bool colour_on, std::size_t name_width, bool parallel)
      : out_(out), colour_on_(colour_on), name_width_(name_width), parallel_(parallel) {}

  IoStatus on_list_start() override { return {}; }
  IoStatus on_list_case(const CaseDescriptor& desc, std::string_view kind_word) override;
  IoStatus on_run_start(std::size_t case_count, std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus on_case_long_running(const CaseDescriptor& desc) override;

 protected:
  IoStatus write_plain(std::string_view text);
  IoStatus write_coloured(std::string_view text, Colour colour);
  IoStatus write_case_line(const CaseDescriptor& desc);
  /// The heading, the captured outputs in report order, the heading again, the sorted names.
  IoStatus write_results_section(std::string_view heading, const std::vector<ReportedCase>& cases);
  /// "\ntest result: ..." through the closing empty line.
  IoStatus write_summary_line(const RunSummary& summary);

  Terminal& out_;
  bool colour_on_;
  std::size_t name_width_;
  bool parallel_;
};

/// One line per case, results sections and the summary.
class PrettyFormatter final : public ConsoleFormatter {
 public:
  PrettyFormatter(Terminal& out, bool colour_on, std::size_t name_width, bool parallel,
                  std::optional<TimeLimits> time_limits)
      : ConsoleFormatter(out, colour_on, name_width, parallel), time_limits_(time_limits) {}

  IoStatus on_list_end(const ListingCounts& counts) override;
  IoStatus on_case_start(const CaseDescriptor& desc) override;
  IoStatus on_case_result(const CaseDescriptor& desc, const CaseOutcome& outcome,
                          const std::optional<Duration>& exec_time, std::string_view stdout_bytes,
                          const RunSummary& summary) override;
  IoResult<bool> on_run_end(const RunSummary& summary) override;

 private:
  IoStatus write_time(const CaseDescriptor& desc, Duration exec_time);

  std::optional<TimeLimits> time_limits_;
};

/// One character per passing or ignored case, a line per failure.
class TerseFormatter final : public ConsoleFormatter {
 public:
  using ConsoleFormatter::ConsoleFormatter;

  IoStatus on_list_end(const ListingCounts&) override { return {}; }
  IoStatus on_run_start(std::size_t case_count, std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus on_case_start(const CaseDescriptor& desc) override;
  IoStatus on_case_result(const CaseDescriptor& desc, const CaseOutcome& outcome,
                          const std::optional<Duration>& exec_time, std::string_view stdout_bytes,
                          const RunSummary& summary) override;
  IoResult<bool> on_run_end(const RunSummary& summary) override;

 private:
  IoStatus write_short_result(std::string_view mark, Colour colour);
  IoStatus write_progress_mark();

  std::size_t reported_count_ = 0;
  std::size_t column_ = 0;
  std::size_t announced_total_ = 0;
};

/// "{:.3}s" of a case's time and "{:.2}s" of the run's.
std::string case_time_text(Duration exec_time);
std::string run_time_text(Duration exec_time);

}  // namespace runner
