#pragma once

#include <any>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "runner/run/source_location.h"

namespace runner {

/// "<file>:<line>:<column>", as reports name where a failure was raised.
std::string position_text(const SourceLocation& where);

/// A type's readable name, from its implementation-specific mangled form.
std::string demangle_type_name(const char* mangled);

/// What a failure carries: a message text, or a value of another type.
class FailurePayload {
 public:
  static FailurePayload text(std::string message);
  template <class T>
  static FailurePayload value(T payload) {
    FailurePayload p;
    p.value_ = std::move(payload);
    p.type_name_ = demangle_type_name(typeid(T).name());
    return p;
  }

  bool is_text() const { return text_.has_value(); }
  const std::string& message() const { return *text_; }  ///< text payloads only
  const std::string& type_name() const { return type_name_; }
  /// The message, or the placeholder that stands for a payload that is not text.
  std::string_view display_text() const;

 private:
  std::optional<std::string> text_;
  std::any value_;
  std::string type_name_;
};

/// The exception that carries a raised failure to the case boundary. It deliberately does not
/// derive from std::exception, so a case's own `catch (const std::exception&)` cannot swallow it.
class Failure {
 public:
  Failure(FailurePayload payload, SourceLocation where)
      : payload_(std::move(payload)), where_(where) {}
  const FailurePayload& payload() const { return payload_; }
  const SourceLocation& where() const { return where_; }

 private:
  FailurePayload payload_;
  SourceLocation where_;
};

/// Raises a failure with a message: writes the failure report of this thread (to its capture
/// buffer, else standard error) and unwinds to the case boundary. A failure raised while
/// another is unwinding cannot be caught; it flushes the captured output and ends the process.
[[noreturn]] void fail(std::string message, SourceLocation where = SourceLocation::current());

/// Records a failed check that lets its case go on: writes its report as `fail` does (the
/// thread "failed a check at" the location instead of "panicked at" it) and counts it for the
/// calling thread's case, which goes on and fails when it ends. Failures recorded on threads
/// the case started count for it as well. Outside a case, where nothing would fail at its end,
/// the failure is raised as by `fail`.
void record_failure(std::string message, SourceLocation where = SourceLocation::current());

/// What a fatal check (RUNNER_ASSERT_*) does when it fails: raises the failure as `fail` does,
/// except while another exception unwinds in a case (a destructor run by it), where a raised
/// failure could not reach the case boundary: there it records the failure as `record_failure`
/// does and returns, so that the case fails with its report.
void fail_check(std::string message, SourceLocation where);

/// The action of a fatal check written in the function named `function` (its __func__): in a
/// destructor (a tear-down), which no exception may leave, the failure is recorded and the
/// destructor goes on; elsewhere fail_check.
using CheckFailureAction = void (*)(std::string, SourceLocation);
CheckFailureAction fatal_check_action(const char* function);

/// Called by runner_main as it begins. Before that (a static initialiser), a failure that nothing
/// catches ends the process with its report, "error: a failure was raised before main" and
/// status 101, as a failed run does, instead of an abort.
void note_runner_started();

/// While one lives on the calling thread, a raised failure writes no report and is noted for no
/// case: the code that catches it reports it itself (record_failure), once, where it chooses.
class QuietFailures {
 public:
  QuietFailures();
  ~QuietFailures();
  QuietFailures(const QuietFailures&) = delete;
  QuietFailures& operator=(const QuietFailures&) = delete;
};

/// Raises a failure whose payload is a value of another type.
[[noreturn]] void raise_failure(FailurePayload payload,
                                SourceLocation where = SourceLocation::current());

/// Writes the failure report for a failure raised now on this thread; used by raise_failure
/// and by the case boundary for exceptions that were not raised through it.
void report_failure(std::string_view message, const SourceLocation& where);

/// Describes an exception that was not raised through raise_failure: its type and what().
std::string describe_exception(std::exception_ptr error);

/// The readable type name of the exception being handled, in a catch block; "?" outside one.
std::string current_exception_type_name();

/// The name that failure reports show for this thread: the case name on a worker, "main" on
/// the main thread, "<unnamed>" elsewhere.
void set_current_thread_name(std::string name);
const std::string& current_thread_name();

/// Installs std::terminate handling: an uncatchable failure writes the thread's captured bytes
/// to standard output first, then its report, then aborts. Safe to call more than once.
void install_terminate_handler();

}  // namespace runner
