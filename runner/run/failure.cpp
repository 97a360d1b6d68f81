/*
 * Reports failures and carries them to the case boundary. raise_failure writes a report and
 * throws, while record_failure reports, notes the failed check with the thread's collector and
 * lets the code go on; fail_check chooses between them by whether an exception is already
 * unwinding. A failure that cannot be thrown goes to abort_with_report, which ends the process.
 * The terminate handlers deal with exceptions that nothing caught, and note_runner_started decides
 * which of the two endings applies. The thread name and the quiet count belong to each thread, the
 * two atomic flags to the process.
 */
#include "runner/run/failure.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "platform/backtrace.h"
#include "platform/env.h"
#include "platform/fd_io.h"
#include "platform/live_resources.h"
#include "platform/thread_local_object.h"
#include "platform/threads.h"
#include "runner/run/capture.h"
#include "runner/run/case_threads.h"
#include "runner/run/context.h"
#include "runner/run/skip.h"

namespace runner {
namespace {

constexpr const char* backtrace_variable = "GOLDEN_BACKTRACE";
constexpr std::string_view non_text_placeholder = "<failure payload that is not text>";

std::string& thread_name() {
  return platform::thread_local_object([] { return std::string("<unnamed>"); });
}
// Set with exchange in write_report, so the hint is written at most once per process even when
// several threads fail together.
std::atomic<bool> backtrace_note_written{false};

std::atomic<bool> runner_started{false};

// A count rather than a flag, so nested QuietFailures objects keep reports off until the outermost
// one ends.
int& quiet_failures() {
  return platform::thread_local_object([] { return 0; });
}

enum class BacktraceStyle { off, short_trace, full_trace };

// Any value other than "0" and "full" asks for the short trace, so "1" and "yes" mean the same.
BacktraceStyle requested_backtrace() {
  const auto value = platform::env_text(backtrace_variable);
  if (!value || *value == "0") return BacktraceStyle::off;
  return *value == "full" ? BacktraceStyle::full_trace : BacktraceStyle::short_trace;
}

void write_report_piece(std::string_view text) { (void)write_thread_output(platform::stderr_fd, text); }

// What the thread line says happened at the location.
constexpr std::string_view panicked = ") panicked at ";
constexpr std::string_view failed_a_check = ") failed a check at ";

void write_report(std::string_view message, const SourceLocation& where, bool force_full_trace,
                  std::string_view what_happened = panicked) {
  // Thread line and message are composed first so they reach their destination in one write.
  std::string head = "\nthread '";
  head += thread_name();
  head += "' (";
  head += std::to_string(platform::current_os_thread_id());
  head += what_happened;
  head += position_text(where);
  head += ":\n";
  head += message;
  head += '\n';
  write_report_piece(head);

  BacktraceStyle style = force_full_trace ? BacktraceStyle::full_trace : requested_backtrace();
  if (style != BacktraceStyle::off) {
    write_report_piece(platform::capture_backtrace(style == BacktraceStyle::full_trace));
  } else if (!backtrace_note_written.exchange(true)) {
    write_report_piece(std::string("note: run with `") + backtrace_variable +
                       "=1` environment variable to display a backtrace\n");
  }
}

// A failure that cannot reach the case boundary ends the process. What the case printed so far is
// written to standard output first, so it is not lost with the process.
[[noreturn]] void abort_with_report(std::string_view message, const SourceLocation& where) {
  if (auto capture = current_capture()) {
    // The capture is detached before the report is written; otherwise the report would land in a
    // buffer that is lost with the process.
    set_current_capture(nullptr);
    (void)platform::write_all(platform::stdout_fd, capture->take());
  }
  write_report(message, where, true);
  // Best effort: tools still running and sandbox homes would outlive the process.
  (void)platform::cleanup_live_resources();
  std::abort();
}

[[noreturn]] void on_terminate() {
  // This is null when std::terminate was called with no exception in flight, for example by
  // destroying a std::thread that is still joinable.
  const std::exception_ptr current = std::current_exception();
  abort_with_report(current ? describe_exception(current)
                            : "terminate called without an active exception",
                    SourceLocation{"<unknown>", 0, 0});
}

// A failure raised before main (a check in a static initialiser) that nothing caught: the
// report was written when it was raised; the process ends as a failed run does.
[[noreturn]] void on_terminate_before_main() {
  // The handler may still be installed after the runner has started; from then on the ordinary
  // ending applies, and on_terminate does not return.
  if (runner_started.load()) on_terminate();
  const std::exception_ptr current = std::current_exception();
  std::string line = "error: a failure was raised before main";
  if (current) {
    line += ": ";
    line += describe_exception(current);
  }
  line += '\n';
  (void)platform::write_all(platform::stderr_fd, line);
  (void)platform::cleanup_live_resources();
  // _Exit runs no static destructors or atexit handlers, which matters here because static
  // initialisation has not finished.
  std::_Exit(101);
}

}  // namespace

// Needs a non-null pointer, as std::rethrow_exception requires. Rethrowing lets the catch clauses
// tell the types apart and makes the exception the current one, which current_exception_type_name
// depends on.
std::string describe_exception(std::exception_ptr current) {
  try {
    std::rethrow_exception(current);
  } catch (const Failure& failure) {
    return std::string(failure.payload().display_text());
  } catch (const Skip& skipped) {
    return skip_outside_a_case(skipped.reason());
  } catch (const std::exception& error) {
    return "uncaught exception of type " + current_exception_type_name() + ": " + error.what();
  } catch (...) {
    return "uncaught exception of an unknown type";
  }
}

std::string position_text(const SourceLocation& where) {
  std::string text(where.file);
  text += ':';
  text += std::to_string(where.line);
  text += ':';
  text += std::to_string(where.column);
  return text;
}

// Meant to be called from inside a catch block; with no exception being handled the result is "?".
std::string current_exception_type_name() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type ? demangle_type_name(type->name()) : "?";
}

FailurePayload FailurePayload::text(std::string message) {
  FailurePayload p;
  p.text_ = std::move(message);
  p.type_name_ = "std::string";
  return p;
}

// For a text payload the view points into this object, so it must not be used after the payload is
// gone.
std::string_view FailurePayload::display_text() const {
  return text_ ? std::string_view(*text_) : non_text_placeholder;
}

std::string demangle_type_name(const char* mangled) {
  int status = 0;
  // __cxa_demangle returns memory from malloc, hence free as the deleter. A name it cannot read is
  // returned unchanged below.
  std::unique_ptr<char, void (*)(void*)> readable(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(mangled);
}

void report_failure(std::string_view message, const SourceLocation& where) {
  write_report(message, where, false);
  // The last argument separates a raised failure, false here, from a check the code went on after,
  // true in record_failure.
  if (const auto failures = current_thread_failures()) failures->note_report(message, where, false);
}

void record_failure(std::string message, SourceLocation where) {
  message += current_context_lines();
  const auto failures = current_thread_failures();
  // Without a collector there is nowhere to note the check, so it is raised and the caller does
  // not go on.
  if (!failures) raise_failure(FailurePayload::text(std::move(message)), where);
  write_report(message, where, false, failed_a_check);
  failures->note_report(message, where, true);
}

void fail_check(std::string message, SourceLocation where) {
  // Raising during unwinding would end the process, so the check is recorded if the thread has a
  // collector. Without one, control falls through to raise_failure, which aborts with a report.
  // record_failure adds the context lines itself, so they are appended only on the raising path
  // here.
  if (std::uncaught_exceptions() > 0 && current_thread_failures()) {
    record_failure(std::move(message), where);
    return;
  }
  raise_failure(FailurePayload::text(std::move(message) + current_context_lines()), where);
}

// Destructors are noexcept by default, and an exception leaving one would terminate the process. A
// name such as "~Guard" therefore selects record_failure, while "step" or a null name selects
// fail_check.
CheckFailureAction fatal_check_action(const char* function) {
  return function != nullptr && function[0] == '~' ? &record_failure : &fail_check;
}

void note_runner_started() { runner_started.store(true); }

void raise_failure(FailurePayload payload, SourceLocation where) {
  // Before main nothing may catch it: its end is the run's (see on_terminate_before_main).
  if (!runner_started.load() && std::get_terminate() != on_terminate_before_main)
    std::set_terminate(on_terminate_before_main);
  // Throwing while another exception unwinds would end the process without a word; say what
  // happened, with a full trace, and end it ourselves.
  if (std::uncaught_exceptions() > 0) abort_with_report(payload.display_text(), where);
  // Reporting comes before the throw, so whoever catches a Failure need not report it. A quiet
  // thread skips only the report: the exception is still thrown, and the abort above ignores the
  // quiet count.
  if (quiet_failures() == 0) report_failure(payload.display_text(), where);
  throw Failure(std::move(payload), where);
}

QuietFailures::QuietFailures() { ++quiet_failures(); }

QuietFailures::~QuietFailures() { --quiet_failures(); }

void fail(std::string message, SourceLocation where) {
  message += current_context_lines();
  raise_failure(FailurePayload::text(std::move(message)), where);
}

void set_current_thread_name(std::string name) {
  // The system name is set first, because the move below leaves name without a dependable value.
  platform::set_os_thread_name(name);
  thread_name() = std::move(name);
}

const std::string& current_thread_name() { return thread_name(); }

// Also replaces the before-main handler, if a failure raised and caught during static
// initialisation had installed it.
void install_terminate_handler() { std::set_terminate(on_terminate); }

}  // namespace runner
