/*
 * Runs the selected cases and turns the events of the run into a report on standard output, with
 * an optional JUnit copy and log file. console_run opens its outputs first, so one that cannot be
 * created ends the work before a case starts. It then gives run_cases a handler that forwards
 * events to the formatter and collects totals in a RunSummary. The handler and the formatter share
 * that summary, which on_run_end finally uses for the closing report and the overall result.
 */
#include "runner/console/console_run.h"

#include <algorithm>
#include <cassert>
#include <chrono>

#include "platform/console.h"
#include "platform/env.h"
#include "runner/bench/bench.h"
#include "runner/console/colour_conventions.h"
#include "runner/console/console_formatter.h"
#include "runner/console/log_file.h"
#include "runner/console/run_summary.h"
#include "runner/formatters/fan_out_formatter.h"
#include "runner/formatters/formatters.h"
#include "runner/run/bazel_protocol.h"
#include "runner/run/run_cases.h"

namespace runner {
namespace {

// Gives the outcome, the name and, when measured, the time, for example "ok golden_setup
// <0.125s>".
std::string log_line(const CompletionRecord& record) {
  std::string line;
  switch (record.outcome.kind) {
    case OutcomeKind::ok: line = "ok"; break;
    case OutcomeKind::failed: line = "failed"; break;
    case OutcomeKind::failed_with_message: line = "failed: " + record.outcome.message; break;
    case OutcomeKind::ignored:
      line = record.desc.ignore_message ? "ignored: " + std::string(*record.desc.ignore_message) : "ignored";
      break;
    case OutcomeKind::bench_result: line = bench_text(record.outcome.measurements); break;
    case OutcomeKind::time_limit_exceeded: line = "failed (time limit exceeded)"; break;
  }
  line += ' ';
  line += record.desc.name;
  if (record.exec_time) line += " <" + case_time_text(*record.exec_time) + ">";
  return line;
}

// Moves the captured output out of the record, so it must come after everything that still reads
// those bytes.
void count_record(RunSummary& summary, CompletionRecord& record) {
  ReportedCase reported{record.desc, std::move(record.stdout_bytes)};
  switch (record.outcome.kind) {
    case OutcomeKind::ok:
      ++summary.passed;
      summary.successes.push_back(std::move(reported));
      break;
    case OutcomeKind::failed:
      ++summary.failed;
      summary.failures.push_back(std::move(reported));
      break;
    case OutcomeKind::failed_with_message:
      ++summary.failed;
      // Joining the note to the captured output gives the case a block in the failures section
      // even when it printed nothing.
      reported.output += "note: " + record.outcome.message;
      summary.failures.push_back(std::move(reported));
      break;
    case OutcomeKind::ignored:
      ++summary.ignored;
      summary.ignored_cases.push_back(std::move(reported));
      break;
    case OutcomeKind::bench_result: {
      const Summary& stats = record.outcome.measurements.summary;
      // Stores the median and the spread from fastest to slowest. The name is the key, so a second
      // result under the same name replaces the first.
      summary.bench_metrics[std::string(record.desc.name)] = {stats.median, stats.maximum - stats.minimum};
      ++summary.measured;
      break;
    }
    case OutcomeKind::time_limit_exceeded:
      ++summary.failed;
      summary.time_limit_failures.push_back(std::move(reported));
      break;
  }
}

// Looks at the whole registry, before any selection, so the column can be wider than the
// benchmarks that run need. Without benchmarks the width is 0 and nothing is padded.
std::size_t benchmark_name_width(Registry registry) {
  std::size_t width = 0;
  for (const CaseDescriptor* desc : registry)
    if (desc->is_benchmark()) width = std::max(width, desc->name.size());
  return width;
}

std::unique_ptr<ReportFormatter> make_run_formatter(const RunnerConfig& config, Registry registry, Terminal& out) {
  const std::size_t name_width = benchmark_name_width(registry);
  // With more than one thread, results can interleave, so the pretty report holds a case line back
  // until its result is known.
  const bool parallel = effective_thread_count(config) > 1;
  switch (config.format) {
    case ReportFormat::pretty:
      return std::make_unique<PrettyFormatter>(out, use_colour(config), name_width, parallel, config.time_limits);
    case ReportFormat::terse:
      return std::make_unique<TerseFormatter>(out, use_colour(config), name_width, parallel);
    case ReportFormat::json: return make_json_formatter(out);
    case ReportFormat::junit: return make_junit_formatter(out);
  }
  // Reached only when the format holds a value that none of the cases above names.
  return nullptr;
}

}  // namespace

bool use_colour(const RunnerConfig& config) {
  switch (config.color) {
    case ColorChoice::never: return false;
    case ColorChoice::always: return true;
    case ColorChoice::auto_detect: break;
  }
  // Automatic colour needs all three conditions: output capture left on, no request against colour
  // in the environment, and a terminal on standard output.
  return !config.no_capture && !no_colour_requested(platform::read_env(no_colour_variable)) &&
         platform::stdout_is_terminal();
}

IoResult<bool> console_run(const RunnerConfig& config, Registry registry, RunTally* tally) {
  // Declared before the formatter, which may keep a reference to it, so that it is destroyed after
  // it.
  std::unique_ptr<Terminal> terminal = open_stdout_terminal();
  std::unique_ptr<ReportFormatter> formatter = make_run_formatter(config, registry, *terminal);
  if (config.junit_copy_path) {
    auto fanned_out =
        with_junit_file_copy(std::move(formatter), *config.junit_copy_path, xml_output_file_variable);
    if (!fanned_out) return fanned_out.error();
    // From here on the combined formatter receives the events, so the handler below need not know
    // about the copy.
    formatter = std::move(fanned_out.value());
  }

  RunSummary summary;
  summary.show_output = config.show_output;
  std::optional<LogFile> log_file;
  if (config.logfile) {
    IoResult<LogFile> created = LogFile::create(*config.logfile);
    if (!created) return created.error();
    log_file.emplace(std::move(created.value()));
  }

  std::size_t passed_by_failing = 0;
  // Everything is captured by reference, so the handler must not be used after console_run
  // returns. An error it returns goes back to run_cases.
  const auto handle_event = [&](RunEvent run_event) -> IoStatus {
    if (auto* e = std::get_if<event::FilteredOutCount>(&run_event)) {
      summary.filtered_out = e->count;
      return {};
    }
    if (auto* e = std::get_if<event::RunStarting>(&run_event)) {
      summary.total = e->case_count;
      return formatter->on_run_start(e->case_count, e->shuffle_seed);
    }
    if (auto* e = std::get_if<event::CaseStarting>(&run_event)) return formatter->on_case_start(e->desc);
    if (auto* e = std::get_if<event::CaseRunningLong>(&run_event)) return formatter->on_case_long_running(e->desc);
    // The four checks above return, so the event must be a finished case; std::get would throw for
    // another kind.
    CompletionRecord& record = std::get<event::CaseFinished>(run_event).record;
    if (record.outcome.kind == OutcomeKind::ok &&
        record.desc.should_panic.form != ShouldPanic::Form::not_expected)
      ++passed_by_failing;
    if (log_file) RUNNER_TRY(log_file->write_line(log_line(record)));
    // The formatter sees the summary without the current case, and it needs stdout_bytes intact.
    // Both depend on count_record coming last.
    RUNNER_TRY(formatter->on_case_result(record.desc, record.outcome, record.exec_time, record.stdout_bytes, summary));
    count_record(summary, record);
    return {};
  };

  // The steady clock is unaffected by changes to the system time, so the run time cannot come out
  // negative.
  const auto started = std::chrono::steady_clock::now();
  RUNNER_TRY(run_cases(config, registry, handle_event));
  summary.exec_time = std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - started);
  // Only fail_fast may leave selected cases without a result; otherwise each one must have been
  // counted exactly once.
  assert(config.fail_fast || summary.current_test_count() == summary.total);
  // Filled before the closing report, so the caller has the numbers even if writing that report
  // fails. An earlier error leaves the tally untouched.
  if (tally != nullptr)
    *tally = {summary.total, summary.filtered_out, summary.current_test_count(), summary.ignored,
              passed_by_failing};
  return formatter->on_run_end(summary);
}

}  // namespace runner
