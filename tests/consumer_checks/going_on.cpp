// Checks that let the case go on.

#include <string>
#include <thread>

#include "runner/runner.h"

RUNNER_TEST(two_expectations_fail) {
  // The first two expectations fail and the third holds, so one case carries two failures.
  RUNNER_EXPECT_EQ(1 + 1, 3);
  RUNNER_EXPECT_EQ(std::string("left"), "right", "second");
  RUNNER_EXPECT_EQ(2 + 2, 4);
}

RUNNER_TEST(fatal_after_expectations) {
  RUNNER_EXPECT(1 > 2);
  // Joined at once, so the check on the other thread is over before the fatal one below ends the
  // case.
  std::thread([] { RUNNER_EXPECT_NE(7, 7, "on a thread of the case"); }).join();
  RUNNER_ASSERT_LT(3, 2);
  RUNNER_EXPECT(false, "never reached");
}

RUNNER_TEST(golden_mismatch_goes_on) {
  // Only the second line differs from the text that expectations_hold compares with the same file.
  RUNNER_EXPECT_GOLDEN("two_lines.txt", std::string("first line\nchanged line\n"));
  RUNNER_EXPECT_GE(1, 2);
}

RUNNER_TEST(expectations_hold) {
  RUNNER_EXPECT(true);
  for (int i = 0; i < 1000; ++i) RUNNER_EXPECT_EQ(i, i);
  RUNNER_EXPECT_GOLDEN("two_lines.txt", std::string("first line\nsecond line\n"));
}
