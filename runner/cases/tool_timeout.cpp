/*
 * Reads a time limit from decimal text with integer arithmetic alone, so no fraction is rounded.
 * parse_timeout_seconds does the reading and gives a limit or a bare reason; parse_tool_timeout
 * wraps that reason into a full message. configure_tool_timeout takes the text from the
 * environment and stores the limit that tool_timeout then hands out by reference.
 */
#include "runner/cases/tool_timeout.h"

#include <algorithm>
#include <cstdint>

#include "platform/env.h"
#include "runner/run/failure.h"

namespace runner::cases {
namespace {

constexpr std::string_view expected_form = "should be a number of seconds such as 2 or 0.5";
constexpr std::size_t nanosecond_digits = 9;

// For the value 0 this gives "GOLDEN_TOOL_TIMEOUT is `0`, should be more than 0 seconds (unset it
// for no limit)."
std::string malformed(std::string_view shown_value, std::string_view should) {
  return std::string(tool_timeout_variable) + " is " + std::string(shown_value) + ", " + std::string(should) +
         " (unset it for no limit).";
}

// Appended piece by piece: g++ 12 at -O3 misreads a short literal joined to a temporary string
// as an overlapping copy (-Wrestrict).
std::string quoted(std::string_view text) {
  std::string shown(1, '`');
  shown += text;
  shown += '`';
  return shown;
}

// True for empty text, which lets ".5" and "2." through; the caller refuses a text with both parts
// empty.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits only, few enough for the type: checked by the callers.
std::int64_t decimal_value(std::string_view digits) {
  // Callers pass at most five digits of seconds or exactly nine of nanoseconds, far below
  // overflow; no digits give 0.
  std::int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// Written once on the main thread before any case starts, read by the cases afterwards.
std::optional<ToolTimeout> configured_timeout;

}  // namespace

std::variant<ToolTimeout, std::string> parse_tool_timeout(std::string_view text) {
  auto parsed = parse_timeout_seconds(text);
  if (auto* reason = std::get_if<std::string>(&parsed)) return malformed(quoted(text), *reason);
  return parsed;
}

std::variant<ToolTimeout, std::string> parse_timeout_seconds(std::string_view text) {
  const std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // A second point lands in the fraction, where it is not a digit.
  if (whole.size() + fraction.size() == 0 || !all_digits(whole) || !all_digits(fraction))
    return std::string(expected_form);

  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  // Counted after the trailing zeros are gone: "0.1000000000" passes as one decimal, while ten
  // significant ones are refused rather than cut.
  if (fraction.size() > nanosecond_digits)
    return std::string("should have at most 9 decimal places (nanoseconds)");
  // Zero in any spelling, such as "0" or "00.0", has lost all its digits by now.
  if (whole.empty() && fraction.empty()) return std::string("should be more than 0 seconds");
  const std::string too_large = "should be at most " + std::to_string(max_tool_timeout_seconds) + " seconds";
  // The length is checked before the conversion, so a long run of digits cannot overflow it. With
  // leading zeros gone, six digits are certain to exceed 86400.
  if (whole.size() > std::to_string(max_tool_timeout_seconds).size())
    return too_large;
  const std::int64_t seconds = decimal_value(whole);
  // Exactly 86400 is accepted, 86400.5 is not.
  if (seconds > max_tool_timeout_seconds || (seconds == max_tool_timeout_seconds && !fraction.empty()))
    return too_large;

  // Padding to nine digits turns the fraction into a count of nanoseconds: "1.25" gives
  // "250000000", and no fraction gives nine zeros.
  const std::string nanoseconds_digits =
      std::string(fraction) + std::string(nanosecond_digits - fraction.size(), '0');
  ToolTimeout timeout;
  timeout.limit = std::chrono::seconds(seconds) + std::chrono::nanoseconds(decimal_value(nanoseconds_digits));
  // Built from the trimmed parts, so "00.50" and ".5" both read "0.5".
  timeout.seconds_text = whole.empty() ? "0" : std::string(whole);
  if (!fraction.empty()) {
    timeout.seconds_text += '.';
    timeout.seconds_text += fraction;
  }
  return timeout;
}

void configure_tool_timeout(runner::SourceLocation where) {
  const platform::EnvValue value = platform::read_env(tool_timeout_variable);
  switch (value.state) {
    // Also clears a limit set earlier. A variable that is present but empty goes on to the parser,
    // which refuses it.
    case platform::EnvValue::State::absent: configured_timeout.reset(); return;
    case platform::EnvValue::State::not_unicode:
      runner::fail(malformed("not valid UTF-8", expected_form), where);
    case platform::EnvValue::State::present: break;
  }
  auto parsed = parse_tool_timeout(value.value);
  if (auto* message = std::get_if<std::string>(&parsed)) runner::fail(*message, where);
  configured_timeout = std::move(std::get<ToolTimeout>(parsed));
}

void set_tool_timeout(std::optional<ToolTimeout> timeout) { configured_timeout = std::move(timeout); }

const std::optional<ToolTimeout>& tool_timeout() { return configured_timeout; }

std::string timed_out_text(const ToolTimeout& timeout) {
  return "the tool timed out after " + timeout.seconds_text + "s";
}

}  // namespace runner::cases
