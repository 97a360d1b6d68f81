/*
 * Prints the readable report: a line per case, then result sections and a summary. A case's line
 * is built in pieces, with the name first, then the outcome, an optional time and finally the line
 * end. on_case_start writes the name in a sequential run and on_case_result writes it in a
 * parallel one, so the two must agree on parallel_ or the name is doubled or lost.
 */
#include "runner/bench/bench.h"
#include "runner/console/console_formatter.h"

namespace runner {

IoStatus PrettyFormatter::on_list_end(const ListingCounts& counts) {
  // Only exactly one is singular: counts of 1 and 0 give `1 test, 0 benchmarks`.
  const auto counted = [](std::size_t n, std::string_view noun) {
    return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
  };
  // The blank line separates the totals from the listed cases, so an empty listing goes without
  // it.
  std::string text = counts.tests + counts.benchmarks > 0 ? "\n" : "";
  text += counted(counts.tests, "test") + ", " + counted(counts.benchmarks, "benchmark") + "\n";
  return write_plain(text);
}

IoStatus PrettyFormatter::on_case_start(const CaseDescriptor& desc) {
  // In parallel the line is written whole when the case ends, as lines of cases that run at
  // the same time would otherwise interleave.
  return parallel_ ? IoStatus{} : write_case_line(desc);
}

// Dereferences time_limits_ when colour is on, so the caller has to check it first, as
// on_case_result does. Without colour the text is the same and the time is not classified.
IoStatus PrettyFormatter::write_time(const CaseDescriptor& desc, Duration exec_time) {
  const std::string text = " <" + case_time_text(exec_time) + ">";
  if (colour_on_) {
    switch (classify_time(*time_limits_, desc.case_kind, exec_time)) {
      case TimeClass::critical: return write_coloured(text, colour::red);
      case TimeClass::warn: return write_coloured(text, colour::yellow);
      case TimeClass::normal: break;
    }
  }
  return write_plain(text);
}

IoStatus PrettyFormatter::on_case_result(const CaseDescriptor& desc, const CaseOutcome& outcome,
                                         const std::optional<Duration>& exec_time, std::string_view,
                                         const RunSummary&) {
  if (parallel_) RUNNER_TRY(write_case_line(desc));
  switch (outcome.kind) {
    case OutcomeKind::ok: RUNNER_TRY(write_coloured("ok", colour::green)); break;
    case OutcomeKind::failed:
    case OutcomeKind::failed_with_message: RUNNER_TRY(write_coloured("FAILED", colour::red)); break;
    case OutcomeKind::ignored:
      if (desc.ignore_message) RUNNER_TRY(write_coloured("ignored, " + std::string(*desc.ignore_message), colour::yellow));
      else RUNNER_TRY(write_coloured("ignored", colour::yellow));
      break;
    case OutcomeKind::bench_result:
      RUNNER_TRY(write_coloured("bench", colour::cyan));
      RUNNER_TRY(write_plain(": " + bench_text(outcome.measurements)));
      break;
    case OutcomeKind::time_limit_exceeded:
      RUNNER_TRY(write_coloured("FAILED (time limit exceeded)", colour::red));
      break;
  }
  if (time_limits_ && exec_time) RUNNER_TRY(write_time(desc, *exec_time));
  return write_plain("\n");
}

IoResult<bool> PrettyFormatter::on_run_end(const RunSummary& summary) {
  if (summary.show_output) RUNNER_TRY(write_results_section("successes", summary.successes));
  if (summary.failed > 0) {
    // Either list may be empty although failed is above zero; the checks avoid a heading with
    // nothing under it.
    if (!summary.failures.empty()) RUNNER_TRY(write_results_section("failures", summary.failures));
    if (!summary.time_limit_failures.empty())
      RUNNER_TRY(write_results_section("failures (time limit exceeded)", summary.time_limit_failures));
  }
  RUNNER_TRY(write_summary_line(summary));
  // False means that cases failed; a failed write returns an error instead.
  return summary.failed == 0;
}

}  // namespace runner
