// The second file of the suite: its own case positions, and a name wrapped by a formatter.

#include <string>

#include "runner/runner.h"

// clang-format off
RUNNER_TEST(
    a_case_whose_name_a_formatter_moved_to_the_next_line, should_panic) {
  RUNNER_ASSERT_NE(std::string("left"), std::string("right"));
}
// clang-format on

RUNNER_TEST(rejects_a_negative_count, should_panic("must not be negative")) {
  const int count = -1;
  RUNNER_ASSERT_GE(count, 0, "must not be negative");
}
