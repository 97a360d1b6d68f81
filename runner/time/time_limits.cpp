#include "runner/time/time_limits.h"

namespace runner {

TimeLimitPair limits_for(const TimeLimits& limits, CaseKind kind) {
  switch (kind) {
    case CaseKind::unit: return limits.unit;
    case CaseKind::integration: return limits.integration;
    case CaseKind::doctest: return limits.doctest;
    case CaseKind::unknown: break;
  }
  // Twice the interval of the run loop's long-running notice.
  return {std::chrono::seconds(60), std::chrono::seconds(120)};
}

TimeClass classify_time(const TimeLimits& limits, CaseKind kind, Duration exec_time) {
  const TimeLimitPair pair = limits_for(limits, kind);
  if (exec_time >= pair.critical) return TimeClass::critical;
  if (exec_time >= pair.warn) return TimeClass::warn;
  return TimeClass::normal;
}

bool exceeds_limit(const TimeLimits& limits, CaseKind kind, Duration exec_time) {
  return limits.fail_on_excess && classify_time(limits, kind, exec_time) == TimeClass::critical;
}

}  // namespace runner
