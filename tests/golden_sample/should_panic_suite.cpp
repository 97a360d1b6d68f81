// A suite whose should-panic case fails before it reaches its golden check. When that case runs
// (--include-ignored) and passes, the run still cannot tell which golden files the suite uses:
// the file of the check it never reached must not be named or removed as unused.
#include <string>

#include "runner/runner.h"

RUNNER_TEST(checks_its_file) { RUNNER_ASSERT_GOLDEN("checked.txt", std::string("checked\n")); }

RUNNER_TEST(fails_before_its_check, should_panic("not ready"), ignore("fails on purpose")) {
  runner::fail("not ready");
  RUNNER_ASSERT_GOLDEN("after_the_failure.txt", std::string("reached\n"));
}

int main(int argc, char** argv) { runner::runner_main(runner::registered_cases(), argc, argv); }
