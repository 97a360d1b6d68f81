#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "runner/run/failure.h"
#include "runner/run/source_location.h"

namespace runner {

class CaptureBuffer;

/// Failures that ended threads a case started (a failure raised there, or an exception nothing
/// caught). The first one stands for the case's own failure when its body passed, so a failed
/// check on a helper thread is not lost with that thread. Skips that ended such threads are
/// kept apart: the first one ends the case as ignored when nothing failed.
///
/// It also notes, in order, every failure reported on the case's threads, those of checks that
/// let the case go on (record_failure) among them: such checks end the case as failed when
/// nothing else failed, and the reports that name failures in one text show them all.
class ThreadFailures {
 public:
  void record(const FailurePayload& payload);
  std::optional<FailurePayload> first() const;
  void record_skip(const std::string& reason);
  std::optional<std::string> first_skip() const;

  /// Notes a reported failure; `goes_on` for a check that let the case go on.
  void note_report(std::string_view message, const SourceLocation& where, bool goes_on);
  /// The messages of the checks that let the case go on, one per line, when there were any.
  std::optional<std::string> failed_checks() const;
  /// Every reported failure in order, each as "<file>:<line>:<column>: <message>" on lines of
  /// its own, when a check let the case go on; empty otherwise, as a case that ended at its
  /// first failure names no more than that one.
  std::string reports() const;

 private:
  mutable std::mutex mutex_;
  std::optional<FailurePayload> first_;
  std::optional<std::string> first_skip_;
  std::string reports_;
  std::optional<std::string> failed_checks_;
};

/// The calling thread's record of ended threads: set on a case's worker and inherited with
/// its capture target by every thread started while the case runs.
std::shared_ptr<ThreadFailures> current_thread_failures();
void set_current_thread_failures(std::shared_ptr<ThreadFailures> failures);

/// Makes every thread created from now on, by any means (std::thread, std::async, threads the
/// C++ library starts), inherit the creating thread's capture target and record of ended
/// threads, and end by a failure or an uncaught exception without ending the process: the
/// failure is reported into the case's output and recorded. Idempotent. Returns false where
/// the platform cannot see thread creation; spawn_thread then still does all this.
bool install_thread_inheritance();
void remove_thread_inheritance();

/// What a thread started now from the calling thread inherits.
struct InheritedState {
  std::shared_ptr<CaptureBuffer> capture;
  std::shared_ptr<ThreadFailures> failures;
  bool empty() const { return !capture && !failures; }
};
InheritedState inherited_state();

/// Runs a new thread's body with `inherited` set on it, containing what ends it by a failure.
void run_inheriting(InheritedState inherited, const std::function<void()>& body);

}  // namespace runner
