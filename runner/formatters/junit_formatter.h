#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runner/console/terminal.h"
#include "runner/run/report_formatter.h"

namespace runner {

struct ClassAndTestName {
  std::string class_name;
  std::string test_name;
};

/// The class word of a unit case whose name has a single segment: the global scope.
inline constexpr std::string_view unit_top_level_class = "global";
/// The class word of a doctest case whose name does not split into exactly two parts.
inline constexpr std::string_view doctest_fallback_class = "doctest";

/// JUnit's class and test name of a case, chosen by its kind.
ClassAndTestName split_class_name(CaseKind kind, std::string_view name);

/// A JUnit XML document on a single line. The suite element carries the totals, so results are
/// held until the run ends; only the declaration is written at run start. Never coloured; a
/// listing in this format is written by another formatter, so the listing operations do nothing.
class JunitFormatter final : public ReportFormatter {
 public:
  explicit JunitFormatter(Terminal& out) : out_(out) {}

  IoStatus on_list_start() override { return {}; }
  IoStatus on_list_case(const CaseDescriptor&, std::string_view) override { return {}; }
  IoStatus on_list_end(const ListingCounts&) override { return {}; }

  IoStatus on_run_start(std::size_t case_count, std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus on_case_start(const CaseDescriptor&) override { return {}; }
  IoStatus on_case_long_running(const CaseDescriptor&) override { return {}; }
  IoStatus on_case_result(const CaseDescriptor& desc, const CaseOutcome& outcome,
                          const std::optional<Duration>& exec_time, std::string_view stdout_bytes,
                          const RunSummary& summary) override;
  IoResult<bool> on_run_end(const RunSummary& summary) override;

 private:
  /// What the document needs of a finished case; owns its text, since results outlive the
  /// completion records they came from.
  struct FinishedCase {
    std::string name;
    CaseKind case_kind = CaseKind::unit;
    CaseOutcome outcome;
    Duration exec_time{};  ///< zero when the case had none
    std::string output;
  };

  IoStatus write_piece(std::string_view piece);

  Terminal& out_;
  std::vector<FinishedCase> finished_;
};

}  // namespace runner
