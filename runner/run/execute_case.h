#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "runner/run/case.h"
#include "runner/run/case_threads.h"
#include "runner/run/failure.h"
#include "runner/run/outcome.h"
#include "runner/time/time_limits.h"

namespace runner {

/// Runs one case function on the calling thread, with its output captured when `capture` is
/// set, and hands the completion record to `send`.
void execute_case(std::size_t case_id, const CaseDescriptor& desc, bool capture,
                  const std::optional<TimeLimits>& time_limits,
                  const std::function<void(CompletionRecord)>& send);

/// How a case's body ended: passed (neither is set), failed, or skipped with a reason.
struct BodyEnding {
  std::optional<FailurePayload> failure;
  std::optional<std::string> skip_reason;
};

/// Calls a case's body at the case boundary: the failure it raised, or the failure text it returned
/// (written to its output as an "Error: " line, since no report names it), or the skip it raised,
/// or nothing when it passed. An exception not raised through the runner is reported here, at
/// the case's name.
BodyEnding call_at_case_boundary(const CaseDescriptor& desc, const std::function<CaseResult()>& body);

/// The body's ending together with how the threads it started ended and the checks that let it
/// go on: a failure anywhere wins over a skip anywhere, so a skip never hides a failure,
/// whichever came first. Failed checks alone end it with their messages, one per line.
BodyEnding with_thread_endings(BodyEnding body, const ThreadFailures& threads);

/// The record of a case that skipped: ignored with the reason as its ignore message, exactly as
/// a case marked ignore(reason) is reported, without output or time.
CompletionRecord skipped_record(std::size_t case_id, const CaseDescriptor& desc, std::string reason);

/// The outcome of a run case from its expected-failure mode, the failure it raised (if any) and,
/// for a case that passed, its execution time.
CaseOutcome settle_outcome(const CaseDescriptor& desc, const std::optional<FailurePayload>& failure,
                           const std::optional<TimeLimits>& time_limits,
                           const std::optional<Duration>& exec_time);

/// A text between double quotes with backslash escapes for the quote, the backslash, line
/// feed, carriage return, tab and NUL, and \u{..} for every other character that is not
/// printable.
std::string quoted_form(std::string_view text);

/// Registers work to run on the calling case's worker thread after its result has been sent,
/// when the thread ends. A failure raised there turns a passed result into a failed one.
void at_thread_exit(std::function<void()> work);

/// Runs and clears the calling thread's exit work; for the runner.
void run_thread_exit_work();

}  // namespace runner
