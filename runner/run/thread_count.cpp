/*
 * Decides how many cases may run at once: the configured count wins, then a positive integer from
 * the environment, then the processor count, or 1 when that is not known.
 */
#include "platform/env.h"
#include "platform/threads.h"
#include "runner/cli/number.h"
#include "runner/run/config.h"
#include "runner/run/failure.h"

namespace runner {

std::size_t effective_thread_count(const RunnerConfig& config) {
  if (config.test_threads) return *config.test_threads;
  if (const auto value = platform::env_text(thread_count_variable)) {
    const auto count = parse_unsigned<std::size_t>(*value);
    // Zero is refused like text that does not parse.
    if (!count || *count.value == 0)
      fail(std::string(thread_count_variable) + " is `" + *value + "`, should be a positive integer.");
    return *count.value;
  }
  return platform::available_processors().value_or(1);
}

}  // namespace runner
