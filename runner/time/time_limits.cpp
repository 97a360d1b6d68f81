/*
 * Turns three environment variables into warn and critical limits for each case kind and judges
 * execution times against them. build_time_limits starts from the defaults and sends each pair
 * through read_pair, which keeps it or replaces it as a whole. classify_time then picks the pair
 * by kind, and exceeds_limit builds on its answer. The environment is read only while the limits
 * are built.
 */
#include "runner/time/time_limits.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "runner/cli/number.h"
#include "runner/run/failure.h"

namespace runner {
namespace {

// Milliseconds beyond what the nanosecond clock can hold mean "never", so they saturate.
Duration from_milliseconds(std::uint64_t milliseconds) {
  constexpr auto max_milliseconds = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Duration::max()).count());
  // Checked before converting, because scaling a larger count to nanoseconds would overflow.
  if (milliseconds > max_milliseconds) return Duration::max();
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(milliseconds));
}

std::uint64_t milliseconds_of(const char* variable, std::string_view text) {
  const auto value = parse_unsigned<std::uint64_t>(text);
  if (!value) {
    fail("Duration value in variable " + std::string(variable) + " is expected to be a number, but got " +
         std::string(text));
  }
  return *value.value;
}

// The pair from `variable` in the form "WARN,CRITICAL" (milliseconds), or `fallback` when the
// variable is absent or not text.
TimeLimitPair read_pair(const char* variable, TimeLimitPair fallback) {
  const std::optional<std::string> value = platform::env_text(variable);
  if (!value) return fallback;
  const std::string_view text = *value;
  // Only the first comma splits, so "500,2000,3000" leaves "2000,3000" as the second number, which
  // does not parse.
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) {
    fail("Duration variable " + std::string(variable) +
         " expected to have 2 numbers separated by comma, but got " + *value);
  }
  const std::uint64_t warn = milliseconds_of(variable, text.substr(0, comma));
  const std::uint64_t critical = milliseconds_of(variable, text.substr(comma + 1));
  // Compares the numbers as written: after saturation, two different huge values would both be
  // Duration::max() and a wrong order would go unnoticed.
  if (warn > critical) fail("Test execution warn time should be less or equal to the critical time");
  return {from_milliseconds(warn), from_milliseconds(critical)};
}

}  // namespace

TimeLimits build_time_limits(bool fail_on_excess) {
  TimeLimits limits;
  limits.fail_on_excess = fail_on_excess;
  // The order of these three reads decides which malformed variable is reported.
  limits.unit = read_pair(time_unit_variable, limits.unit);
  limits.integration = read_pair(time_integration_variable, limits.integration);
  limits.doctest = read_pair(time_doctest_variable, limits.doctest);
  return limits;
}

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
  // Critical comes first because such a time also reaches warn. With equal limits, such as 7 and
  // 7, no time is classed as warn.
  if (exec_time >= pair.critical) return TimeClass::critical;
  if (exec_time >= pair.warn) return TimeClass::warn;
  return TimeClass::normal;
}

bool exceeds_limit(const TimeLimits& limits, CaseKind kind, Duration exec_time) {
  // Without the flag even a critical time does not exceed the limit.
  return limits.fail_on_excess && classify_time(limits, kind, exec_time) == TimeClass::critical;
}

}  // namespace runner
