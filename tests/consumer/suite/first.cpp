// The first file of a two-file suite: cases, and the suite's main.

#include "runner/runner.h"

RUNNER_TEST(adds_up) {
  const int spare = 7;  // unused: the project's own warning settings decide about it
  RUNNER_ASSERT(1 + 1 == 2);
  RUNNER_ASSERT_EQ(2 + 2, 4, "integers still add");
}

RUNNER_TEST(sum_is_wrong) { RUNNER_ASSERT_EQ(2 + 2, 5); }

RUNNER_TEST(not_yet, ignore("waiting for the parser")) { RUNNER_ASSERT(false); }

int main(int argc, char** argv) {
  runner::runner_main(runner::registered_cases(), argc, argv);
  return 0;
}
