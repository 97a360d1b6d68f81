// Values as a failure shows them.

#include <optional>
#include <string>
#include <vector>

#include "runner/runner.h"

RUNNER_TEST(vectors_differ) { RUNNER_ASSERT_EQ(std::vector<int>{1, 2, 3}, std::vector<int>{1, 2, 4}); }

// An empty optional compares unequal to any plain value.
RUNNER_TEST(optional_is_empty) { RUNNER_ASSERT_EQ(std::optional<int>{}, 5); }

// Doubles give 0.30000000000000004 here, so the two sides differ only in the last digits.
RUNNER_TEST(sum_is_not_exact) { RUNNER_ASSERT_EQ(0.1 + 0.2, 0.3); }

RUNNER_TEST(trailing_space) { RUNNER_ASSERT_EQ(std::string("a b "), "a b"); }

// Written raw, these bytes would clear a terminal and return the cursor to the line start.
RUNNER_TEST(control_bytes_are_escaped) { RUNNER_ASSERT_EQ(std::string("\x1B[2Jcleared\r"), "cleared"); }

RUNNER_TEST(lines_differ) {
  // Only the middle line differs; its neighbours are equal on both sides.
  const std::string written = "one\ntwo\nthree\n";
  const std::string wanted = "one\n2\nthree\n";
  RUNNER_ASSERT_EQ(written, wanted);
}

int main(int argc, char** argv) {
  runner::runner_main(runner::registered_cases(), argc, argv);
  return 0;
}
