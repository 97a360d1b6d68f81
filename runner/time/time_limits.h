#pragma once

#include <chrono>

#include "runner/run/case.h"

namespace runner {

using Duration = std::chrono::nanoseconds;

/// From `warn` on a case is shown as slow; from `critical` on as too slow (and, with
/// fail_on_excess, failed). Invariant: warn <= critical.
struct TimeLimitPair {
  Duration warn;
  Duration critical;
};

struct TimeLimits {
  bool fail_on_excess = false;
  TimeLimitPair unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
  TimeLimitPair integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  TimeLimitPair doctest{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
};

enum class TimeClass { normal, warn, critical };

inline constexpr const char* time_unit_variable = "GOLDEN_TIME_UNIT";
inline constexpr const char* time_integration_variable = "GOLDEN_TIME_INTEGRATION";
inline constexpr const char* time_doctest_variable = "GOLDEN_TIME_DOCTEST";

/// Reads the three time-limit variables (unit, integration, doctest, in that order). A
/// malformed variable stops the runner through a failure raised on the calling thread.
TimeLimits build_time_limits(bool fail_on_excess);

/// The pair that applies to a case kind; `unknown` has a fixed 60 s / 120 s pair.
TimeLimitPair limits_for(const TimeLimits& limits, CaseKind kind);
TimeClass classify_time(const TimeLimits& limits, CaseKind kind, Duration exec_time);
bool exceeds_limit(const TimeLimits& limits, CaseKind kind, Duration exec_time);

}  // namespace runner
