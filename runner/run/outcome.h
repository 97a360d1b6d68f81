#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "runner/bench/summary.h"
#include "runner/run/case.h"
#include "runner/time/time_limits.h"

namespace runner {

enum class OutcomeKind { ok, failed, failed_with_message, ignored, bench_result, time_limit_exceeded };

/// The result of one case.
struct CaseOutcome {
  OutcomeKind kind = OutcomeKind::ok;
  std::string message;              ///< failed_with_message only
  BenchMeasurements measurements;   ///< bench_result only
  /// failed and failed_with_message: every failure reported for the case in order, when a check
  /// let it go on (ThreadFailures::reports); empty when it ended at its first failure.
  std::string failures;

  static CaseOutcome ok() { return {}; }
  static CaseOutcome failed() { return {OutcomeKind::failed, {}, {}, {}}; }
  static CaseOutcome failed_with_message(std::string text) {
    return {OutcomeKind::failed_with_message, std::move(text), {}, {}};
  }
  static CaseOutcome ignored() { return {OutcomeKind::ignored, {}, {}, {}}; }
  static CaseOutcome bench_result(BenchMeasurements m) { return {OutcomeKind::bench_result, {}, m, {}}; }
  static CaseOutcome time_limit_exceeded() { return {OutcomeKind::time_limit_exceeded, {}, {}, {}}; }

  /// failed, failed_with_message and time_limit_exceeded count as failed.
  bool is_failure() const {
    return kind == OutcomeKind::failed || kind == OutcomeKind::failed_with_message ||
           kind == OutcomeKind::time_limit_exceeded;
  }
};

/// Made by the worker for one finished (or ignored) case and sent to the run loop.
struct CompletionRecord {
  std::size_t case_id = 0;
  CaseDescriptor desc;
  CaseOutcome outcome;
  std::optional<Duration> exec_time;
  std::string stdout_bytes;  ///< what the case printed while captured (`stdout` is a C macro)
};

}  // namespace runner
