#include <limits>

#include "platform/env.h"
#include "platform/threads.h"
#include "runner/run/config.h"
#include "runner/run/failure.h"

namespace runner {
namespace {

// An optional "+" and ASCII digits that fit a size_t; nothing else.
std::optional<std::size_t> parse_thread_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::size_t digit = static_cast<std::size_t>(c - '0');
    if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::size_t effective_thread_count(const RunnerConfig& config) {
  if (config.test_threads) return *config.test_threads;
  if (const auto value = platform::env_text(thread_count_variable)) {
    const auto count = parse_thread_count(*value);
    if (!count || *count == 0)
      fail(std::string(thread_count_variable) + " is `" + *value + "`, should be a positive integer.");
    return *count;
  }
  return platform::available_processors().value_or(1);
}

}  // namespace runner
