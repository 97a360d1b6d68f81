/*
 * Sends each report event to two formatters in a fixed order, primary_ first and copy_ second. If
 * the primary fails, its error is returned and the copy never sees that event; if the copy fails,
 * its error is returned although the primary has already handled the event. with_junit_file_copy
 * builds such a pair, with a JUnit document in a file as the copy.
 */
#include "runner/formatters/fan_out_formatter.h"

#include "runner/console/file_terminal.h"
#include "runner/formatters/formatters.h"

namespace runner {

IoStatus FanOutFormatter::on_list_start() {
  RUNNER_TRY(primary_->on_list_start());
  return copy_->on_list_start();
}

IoStatus FanOutFormatter::on_list_case(const CaseDescriptor& desc, std::string_view kind_word) {
  RUNNER_TRY(primary_->on_list_case(desc, kind_word));
  return copy_->on_list_case(desc, kind_word);
}

IoStatus FanOutFormatter::on_list_end(const ListingCounts& counts) {
  RUNNER_TRY(primary_->on_list_end(counts));
  return copy_->on_list_end(counts);
}

IoStatus FanOutFormatter::on_run_start(std::size_t case_count, std::optional<std::uint64_t> shuffle_seed) {
  RUNNER_TRY(primary_->on_run_start(case_count, shuffle_seed));
  return copy_->on_run_start(case_count, shuffle_seed);
}

IoStatus FanOutFormatter::on_case_start(const CaseDescriptor& desc) {
  RUNNER_TRY(primary_->on_case_start(desc));
  return copy_->on_case_start(desc);
}

IoStatus FanOutFormatter::on_case_long_running(const CaseDescriptor& desc) {
  RUNNER_TRY(primary_->on_case_long_running(desc));
  return copy_->on_case_long_running(desc);
}

IoStatus FanOutFormatter::on_case_result(const CaseDescriptor& desc, const CaseOutcome& outcome,
                                         const std::optional<Duration>& exec_time,
                                         std::string_view stdout_bytes, const RunSummary& summary) {
  RUNNER_TRY(primary_->on_case_result(desc, outcome, exec_time, stdout_bytes, summary));
  return copy_->on_case_result(desc, outcome, exec_time, stdout_bytes, summary);
}

IoResult<bool> FanOutFormatter::on_run_end(const RunSummary& summary) {
  // The verdict is held until the copy has finished too. The copy's own verdict is dropped, but an
  // error from it still replaces the result.
  IoResult<bool> verdict = primary_->on_run_end(summary);
  if (!verdict) return verdict;
  RUNNER_TRY(copy_->on_run_end(summary));
  return verdict;
}

IoResult<std::unique_ptr<ReportFormatter>> with_junit_file_copy(std::unique_ptr<ReportFormatter> formatter,
                                                                const std::string& path,
                                                                std::string_view origin) {
  IoResult<std::unique_ptr<FileTerminal>> file = FileTerminal::create(path, origin);
  if (!file) return file.error();
  // The JUnit formatter gets a reference to the terminal, not ownership. Moving the unique_ptr
  // below hands over the pointer but leaves the object where it is, so the reference stays valid.
  std::unique_ptr<ReportFormatter> junit = make_junit_formatter(*file.value());
  return std::unique_ptr<ReportFormatter>(
      std::make_unique<FanOutFormatter>(std::move(formatter), std::move(file.value()), std::move(junit)));
}

}  // namespace runner
