/*
 * Prints one character per passed or ignored case and a full line for failures and benchmarks.
 * column_ counts the characters on the current line and reported_count_ the passed, ignored and
 * failed cases so far; write_progress_mark ends a line with that count and the total. on_run_start
 * has to come first, since it stores the total that the progress marks and on_run_end use.
 */
#include "runner/bench/bench.h"
#include "runner/console/console_formatter.h"

namespace runner {
namespace {

// A full line holds 87 short results, then the progress mark.
constexpr std::size_t line_width = 88;

}  // namespace

IoStatus TerseFormatter::on_case_start(const CaseDescriptor& desc) {
  if (!parallel_ && desc.name_padding == NamePadding::pad_on_right) return write_case_line(desc);
  return {};
}

IoStatus TerseFormatter::write_progress_mark() {
  column_ = 0;
  // Appended piece by piece: g++ 12 at -O3 misreads `" " + std::to_string(...)` as an
  // overlapping copy (-Wrestrict).
  std::string line = " ";
  line += std::to_string(reported_count_);
  line += '/';
  line += std::to_string(announced_total_);
  line += '\n';
  return write_plain(line);
}

IoStatus TerseFormatter::write_short_result(std::string_view mark, Colour colour) {
  RUNNER_TRY(write_coloured(mark, colour));
  ++reported_count_;
  ++column_;
  // With a width of 88 this holds when column_ reaches 87, so the 87th result is followed by, say,
  // ` 87/200` and a line end. write_progress_mark sets column_ back to zero for the next line.
  if (column_ % line_width == line_width - 1) return write_progress_mark();
  return {};
}

IoStatus TerseFormatter::on_case_result(const CaseDescriptor& desc, const CaseOutcome& outcome,
                                        const std::optional<Duration>&, std::string_view, const RunSummary&) {
  switch (outcome.kind) {
    case OutcomeKind::ok: return write_short_result(".", colour::green);
    case OutcomeKind::ignored: return write_short_result("i", colour::yellow);
    case OutcomeKind::failed:
    case OutcomeKind::failed_with_message:
    case OutcomeKind::time_limit_exceeded:
      // A partly filled line is closed first, with a count that does not yet include this failure:
      // after 5 passed cases of 20 it ends in ` 5/20`, and the failure then raises the count to 6.
      if (column_ != 0) RUNNER_TRY(write_progress_mark());
      ++reported_count_;
      RUNNER_TRY(write_plain(std::string(desc.name) + " --- "));
      RUNNER_TRY(write_coloured("FAILED", colour::red));
      return write_plain("\n");
    case OutcomeKind::bench_result:
      // In a parallel run on_case_start wrote nothing, so the name has to come now.
      if (parallel_) RUNNER_TRY(write_case_line(desc));
      RUNNER_TRY(write_coloured("bench", colour::cyan));
      return write_plain(": " + bench_text(outcome.measurements) + "\n");
  }
  return {};
}

IoStatus TerseFormatter::on_run_start(std::size_t case_count, std::optional<std::uint64_t> shuffle_seed) {
  announced_total_ = case_count;
  return ConsoleFormatter::on_run_start(case_count, shuffle_seed);
}

IoResult<bool> TerseFormatter::on_run_end(const RunSummary& summary) {
  if (summary.show_output) RUNNER_TRY(write_results_section("successes", summary.successes));
  // Written even when only time-limit failures occurred; those are not listed here.
  if (summary.failed > 0) RUNNER_TRY(write_results_section("failures", summary.failures));
  RUNNER_TRY(write_summary_line(summary));
  // When the only case of a run was ignored with a message, the `i` alone does not show why, so
  // its name and message follow the summary.
  if (announced_total_ == 1 && summary.ignored_cases.size() == 1 &&
      summary.ignored_cases.front().desc.ignore_message) {
    const CaseDescriptor& only = summary.ignored_cases.front().desc;
    RUNNER_TRY(write_plain("test: " + std::string(only.name) + ", ignore_message: " +
                           std::string(*only.ignore_message) + "\n\n"));
  }
  return summary.failed == 0;
}

}  // namespace runner
