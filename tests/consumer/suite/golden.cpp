// The third file of the suite: a golden-file check with a placeholder of its own.

#include <string>

#include "runner/runner.h"

RUNNER_TEST(greets_as_its_golden_file_says) {
  runner::golden_placeholder("USER", "consumer");
  const std::string greeting = "hello, consumer\nbuilt at " + std::to_string(__LINE__ * 7) + ":00\n";
  RUNNER_ASSERT_GOLDEN("greeting.txt", greeting);
}
