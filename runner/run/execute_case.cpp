/*
 * Takes one case from its body to its completion record on the calling thread. execute_case
 * installs a failure collector and, if asked, a capture buffer, then runs hooks and body through
 * call_at_case_boundary, which turns exceptions and returned texts into a BodyEnding.
 * with_thread_endings merges in what the collector saw, and settle_outcome judges the result
 * against the expected-failure mode and the time limits. Both thread settings are cleared again
 * before the record is sent. Work given to at_thread_exit waits in a separate per-thread list
 * until run_thread_exit_work is called.
 */
#include "runner/run/execute_case.h"

#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/fd_io.h"
#include "platform/thread_local_object.h"
#include "platform/threads.h"
#include "platform/utf8.h"
#include "runner/bench/bench.h"
#include "runner/run/capture.h"
#include "runner/run/case_threads.h"
#include "runner/run/run_hooks.h"
#include "runner/run/skip.h"

namespace runner {
namespace {

std::vector<std::function<void()>>& thread_exit_work() {
  return platform::thread_local_object([] { return std::vector<std::function<void()>>(); });
}

// A case function that returns a failure text instead of raising leaves no report behind;
// its text is written where the report would have gone, so the reason is not lost.
void write_returned_failure(const std::string& text) {
  (void)write_thread_output(platform::stderr_fd, "Error: " + text + "\n");
}

// A 32-bit value needs at most 8 hex digits and the NUL, so 16 bytes are enough.
std::string hex(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", value);
  return buffer;
}

}  // namespace

BodyEnding call_at_case_boundary(const CaseDescriptor& desc, const std::function<CaseResult()>& body) {
  try {
    const CaseResult result = body();
    if (!result) return {};
    write_returned_failure(*result);
    return {FailurePayload::text(*result), std::nullopt};
  } catch (const Failure& failure) {
    // Nothing is reported here: raise_failure writes the report before it throws, unless
    // QuietFailures is active on the thread.
    return {failure.payload(), std::nullopt};
  } catch (const Skip& skipped) {
    return {std::nullopt, skipped.reason()};
  } catch (...) {
    // Not raised through the runner, so nothing has reported it yet.
    const std::string description = describe_exception(std::current_exception());
    // The copy gives the location a NUL-terminated path and stays alive through the report_failure
    // call that reads it.
    const std::string file(desc.source_path);
    report_failure(description, SourceLocation{file.c_str(), static_cast<std::uint32_t>(desc.start_line),
                                               static_cast<std::uint32_t>(desc.start_col)});
    return {FailurePayload::text(description), std::nullopt};
  }
}

// The order of the returns is the order of precedence: the body's failure, a thread's failure,
// then failed checks. Each of these leaves skip_reason empty, and execute_case relies on that
// because it tests skip_reason before it uses the outcome.
BodyEnding with_thread_endings(BodyEnding body, const ThreadFailures& threads) {
  if (body.failure) return {std::move(body.failure), std::nullopt};
  if (auto failure = threads.first()) return {std::move(failure), std::nullopt};
  if (auto checks = threads.failed_checks()) return {FailurePayload::text(std::move(*checks)), std::nullopt};
  // A reason from the body itself is kept over one from a thread.
  if (!body.skip_reason) body.skip_reason = threads.first_skip();
  return body;
}

CompletionRecord skipped_record(std::size_t case_id, const CaseDescriptor& desc, std::string reason) {
  // The ignore flag stays as it was: it drops the mode label ("should panic") from the case's
  // line, which a serial run has written when the case started.
  CaseDescriptor skipped = desc;
  // The reason goes through keep_skip_reason because the record's message must stay readable after
  // this call's own string is gone.
  skipped.ignore_message = keep_skip_reason(std::move(reason));
  return CompletionRecord{case_id, skipped, CaseOutcome::ignored(), std::nullopt, {}};
}

std::string quoted_form(std::string_view text) {
  // The loop takes each character's length from its lead byte and reads the bytes after it without
  // a bounds check, so it depends on well-formed UTF-8; the lossy decoder therefore comes first.
  const std::string decoded = platform::decode_utf8_lossy(text);
  std::string out = "\"";
  for (std::size_t i = 0; i < decoded.size();) {
    const auto lead = static_cast<unsigned char>(decoded[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Masks off the length bits of the lead byte. For C3 A9 the length is 2 and the mask 0x7F >> 2
    // = 0x1F, which leaves 0x03; the next step gives (0x03 << 6) | 0x29 = 0xE9.
    std::uint32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
      code_point = (code_point << 6) | (static_cast<unsigned char>(decoded[i + k]) & 0x3F);
    switch (code_point) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F)) {
          out += "\\u{" + hex(code_point) + "}";
        } else {
          out.append(decoded, i, length);
        }
    }
    i += length;
  }
  out += '"';
  return out;
}

// A failure settles the outcome before time is looked at, so a limit can only turn a pass into a
// failure. A should-panic case that failed as expected leaves settled empty and is still held to
// its limit.
CaseOutcome settle_outcome(const CaseDescriptor& desc, const std::optional<FailurePayload>& failure,
                           const std::optional<TimeLimits>& time_limits,
                           const std::optional<Duration>& exec_time) {
  const ShouldPanic& expectation = desc.should_panic;
  std::optional<CaseOutcome> settled;
  if (expectation.form == ShouldPanic::Form::not_expected) {
    if (failure) settled = CaseOutcome::failed();
  } else if (!failure) {
    std::string message = "test did not panic as expected";
    if (!desc.source_path.empty()) {
      message += " at " + std::string(desc.source_path) + ":" + std::to_string(desc.start_line) + ":" +
                 std::to_string(desc.start_col);
    }
    settled = CaseOutcome::failed_with_message(std::move(message));
  } else if (expectation.form == ShouldPanic::Form::expected_with_text) {
    // Only a text payload can be searched. The match is a plain, case-sensitive substring search,
    // so an empty expected text is found in every message.
    if (!failure->is_text()) {
      settled = CaseOutcome::failed_with_message(
          "expected panic with string value,\n found non-string value: `" + failure->type_name() +
          "`\n     expected substring: " + quoted_form(expectation.expected_text));
    } else if (failure->message().find(expectation.expected_text) == std::string::npos) {
      settled = CaseOutcome::failed_with_message(
          "panic did not contain expected string\n      panic message: " + quoted_form(failure->message()) +
          "\n expected substring: " + quoted_form(expectation.expected_text));
    }
  }
  if (settled) return *settled;
  if (time_limits && exec_time && exceeds_limit(*time_limits, desc.case_kind, *exec_time))
    return CaseOutcome::time_limit_exceeded();
  return CaseOutcome::ok();
}

void execute_case(std::size_t case_id, const CaseDescriptor& desc, bool capture,
                  const std::optional<TimeLimits>& time_limits,
                  const std::function<void(CompletionRecord)>& send) {
  std::shared_ptr<CaptureBuffer> buffer;
  if (capture) {
    buffer = std::make_shared<CaptureBuffer>();
    set_current_capture(buffer);
  }
  const auto thread_failures = std::make_shared<ThreadFailures>();
  set_current_thread_failures(thread_failures);
  reset_standard_streams();
  std::optional<std::chrono::steady_clock::time_point> started;
  // Without limits the clock is not read, exec_time stays empty and settle_outcome skips the time
  // check.
  if (time_limits) started = std::chrono::steady_clock::now();

  // The hooks run inside the case boundary, with its capture: a failure in one is the case's,
  // never the worker's end before its record is sent. A thread the case started that ended by a
  // failure or a skip ends the case so too; one that outlives the case can no longer change its
  // result.
  const BodyEnding ending = with_thread_endings(call_at_case_boundary(desc, [&desc] {
    run_before_each_case_hooks();
    return desc.is_benchmark() ? run_benchmark_as_test(desc.case_function.benchmark) : desc.case_function.run_test();
  }), *thread_failures);

  std::optional<Duration> exec_time;
  // The span covers the before-each hooks and the body; the after-hooks run later and are not
  // counted.
  if (started) exec_time = std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - *started);
  CaseOutcome outcome = settle_outcome(desc, ending.failure, time_limits, exec_time);
  // A skip carries no failure, so settle_outcome may call it ok; testing skip_reason as well keeps
  // the after-hooks from running for it.
  if (!ending.skip_reason && outcome.kind == OutcomeKind::ok) {
    // Only what the hooks themselves fail counts here: a should-panic case passed by failing.
    const std::optional<std::string> checks_before = thread_failures->failed_checks();
    const BodyEnding after = call_at_case_boundary(desc, [] {
      run_after_each_passed_case_hooks();
      return CaseResult{};
    });
    // A hook can fail by raising, which sets after.failure, or through record_failure, which lets
    // the hook go on and shows only as a change in failed_checks.
    if (after.failure || thread_failures->failed_checks() != checks_before) outcome = CaseOutcome::failed();
  }
  // Cleared before send on both paths, so nothing the receiver prints or fails is credited to this
  // case.
  set_current_capture(nullptr);
  set_current_thread_failures(nullptr);

  if (ending.skip_reason) {
    // The outcome settled above, the measured time and the captured output are all dropped for a
    // skipped case.
    send(skipped_record(case_id, desc, *ending.skip_reason));
    return;
  }
  CompletionRecord record{case_id, desc, std::move(outcome), exec_time, buffer ? buffer->take() : std::string()};
  // A should-panic case that passed may have reports too; they stay out of its record.
  if (record.outcome.is_failure()) record.outcome.failures = thread_failures->reports();
  send(std::move(record));
}

void at_thread_exit(std::function<void()> work) { thread_exit_work().push_back(std::move(work)); }

void run_thread_exit_work() {
  // Taking the list out first leaves the thread's own list empty, so an item that calls
  // at_thread_exit does not change the vector being looped over. What it adds waits for another
  // call.
  auto work = std::exchange(thread_exit_work(), {});
  for (auto& item : work) item();
}

}  // namespace runner
