#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "runner/run/source_location.h"

namespace runner::cases {

inline constexpr const char* tool_timeout_variable = "GOLDEN_TOOL_TIMEOUT";

/// The longest limit accepted, in seconds: a day. Beyond it a limit is no limit in practice,
/// and a typo (an extra digit, milliseconds meant) more likely than an intent.
inline constexpr long long max_tool_timeout_seconds = 86400;

/// How long one run of the tool may take.
struct ToolTimeout {
  std::chrono::nanoseconds limit{};
  /// The limit in seconds as a short decimal: no leading or trailing zeros ("0.5", "2", "1.25").
  std::string seconds_text;
};

/// A GOLDEN_TOOL_TIMEOUT value: a decimal number of seconds (digits with at most one point,
/// such as "2", "0.5", ".5" or "1.25"), more than 0 and at most max_tool_timeout_seconds, to
/// the nanosecond (trailing zeros beyond that are fine). Anything else, signs, blanks,
/// exponents, "inf" and "nan" included, is the complete message that stops the runner.
std::variant<ToolTimeout, std::string> parse_tool_timeout(std::string_view text);

/// The same reading for a number of seconds from elsewhere (a case file's `timeout`): what is
/// wrong is the reason alone, "should be at most 86400 seconds", for the caller to place.
std::variant<ToolTimeout, std::string> parse_timeout_seconds(std::string_view text);

/// Reads GOLDEN_TOOL_TIMEOUT once for the whole run and keeps it for every later run of the
/// tool; unset means no limit. A malformed value (one that is not valid UTF-8 too) raises its
/// message at `where`. Call on the main thread before any case starts.
void configure_tool_timeout(runner::SourceLocation where = runner::SourceLocation::current());

/// Sets the limit that configure_tool_timeout would; for tests.
void set_tool_timeout(std::optional<ToolTimeout> timeout);

/// The limit of every run of the tool in this process; absent: none.
const std::optional<ToolTimeout>& tool_timeout();

/// "the tool timed out after 2s": the end of the failure message of a run that ran out of time.
std::string timed_out_text(const ToolTimeout& timeout);

}  // namespace runner::cases
