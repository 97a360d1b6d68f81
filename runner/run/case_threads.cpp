/*
 * Hands a case's capture target and failure record on to the threads it starts, and keeps a
 * failure in such a thread from leaving it. The start hook copies the creating thread's state to
 * the heap, and the new thread takes that copy over and runs its routine through run_inheriting.
 * What ends the thread is then stored in the shared ThreadFailures, whose lock lets several
 * threads write while the case's worker reads.
 */
#include "runner/run/case_threads.h"

#include <cxxabi.h>

#include <exception>
#include <string>
#include <utility>

#include "platform/thread_local_object.h"
#include "platform/threads.h"
#include "runner/run/capture.h"
#include "runner/run/skip.h"

namespace runner {
namespace {

std::shared_ptr<ThreadFailures>& thread_failures() {
  return platform::thread_local_object([] { return std::shared_ptr<ThreadFailures>(); });
}

// Must run on the creating thread, since it reads that thread's own state. Null means there is
// nothing to inherit.
void* inherit_for_new_thread() {
  InheritedState state = inherited_state();
  if (state.empty()) return nullptr;
  return new InheritedState(std::move(state));
}

// Takes ownership of `raw`, which must not be null here. The result stays null when the routine
// ends by an exception that run_inheriting contains.
void* run_new_thread(void* raw, void* (*routine)(void*), void* argument) {
  std::unique_ptr<InheritedState> inherited(static_cast<InheritedState*>(raw));
  void* result = nullptr;
  run_inheriting(std::move(*inherited), [&] { result = routine(argument); });
  return result;
}

// For a state that run_new_thread does not take over; calling both on one pointer would delete it
// twice.
void discard_inherited(void* raw) { delete static_cast<InheritedState*>(raw); }

constexpr platform::ThreadStartHook inheritance_hook{inherit_for_new_thread, run_new_thread, discard_inherited};

}  // namespace

void ThreadFailures::record(const FailurePayload& payload) {
  std::lock_guard lock(mutex_);
  // Later failures are dropped, so with several failing threads the one that records first wins.
  if (!first_) first_ = payload;
}

std::optional<FailurePayload> ThreadFailures::first() const {
  std::lock_guard lock(mutex_);
  return first_;
}

void ThreadFailures::record_skip(const std::string& reason) {
  std::lock_guard lock(mutex_);
  if (!first_skip_) first_skip_ = reason;
}

std::optional<std::string> ThreadFailures::first_skip() const {
  std::lock_guard lock(mutex_);
  return first_skip_;
}

void ThreadFailures::note_report(std::string_view message, const SourceLocation& where, bool goes_on) {
  // The text is put together before locking, so other threads wait only for the appends.
  std::string entry = position_text(where);
  entry += ": ";
  entry += message;
  entry += '\n';
  std::lock_guard lock(mutex_);
  reports_ += entry;
  if (!goes_on) return;
  // The separator goes in front of each message but the first: "a" and then "b" give "a\nb", with
  // no newline at the end.
  if (failed_checks_) *failed_checks_ += '\n';
  else failed_checks_.emplace();
  *failed_checks_ += message;
}

std::optional<std::string> ThreadFailures::failed_checks() const {
  std::lock_guard lock(mutex_);
  return failed_checks_;
}

std::string ThreadFailures::reports() const {
  std::lock_guard lock(mutex_);
  return failed_checks_ ? reports_ : std::string();
}

std::shared_ptr<ThreadFailures> current_thread_failures() { return thread_failures(); }

void set_current_thread_failures(std::shared_ptr<ThreadFailures> failures) { thread_failures() = std::move(failures); }

bool install_thread_inheritance() { return platform::set_thread_start_hook(&inheritance_hook); }

void remove_thread_inheritance() { (void)platform::set_thread_start_hook(nullptr); }

InheritedState inherited_state() { return InheritedState{current_capture(), current_thread_failures()}; }

void run_inheriting(InheritedState inherited, const std::function<void()>& body) {
  set_current_capture(std::move(inherited.capture));
  // Copied, not moved like the capture target, because the handlers below still need the record.
  set_current_thread_failures(inherited.failures);
  try {
    body();
  } catch (const abi::__forced_unwind&) {
    // This handler has to stand before the catch-all: the C++ runtime aborts the process when a
    // forced unwind is swallowed.
    throw;  // the thread is being cancelled or exits through pthread_exit: let it
  } catch (const Failure& failure) {
    // Reported when it was raised; it ends this thread only.
    if (inherited.failures) inherited.failures->record(failure.payload());
  } catch (const Skip& skipped) {
    // A thread of no case has nothing to skip: that is a misuse, reported as a failure would be.
    if (inherited.failures) {
      inherited.failures->record_skip(skipped.reason());
    } else {
      // The skip carries no position to this point, so a placeholder location is reported.
      report_failure(skip_outside_a_case(skipped.reason()), SourceLocation{"<unknown>", 0, 0});
    }
  } catch (...) {
    const std::string description = describe_exception(std::current_exception());
    // Reported while the thread's capture target is still set, so the text lands in the case's
    // output. The same description is then recorded, so report and record agree.
    report_failure(description, SourceLocation{"<unknown>", 0, 0});
    if (inherited.failures) inherited.failures->record(FailurePayload::text(description));
  }
}

}  // namespace runner
