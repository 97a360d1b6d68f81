// Checks that fail where a raised failure could not reach the case boundary: in a destructor,
// in one run while another failure unwinds, in a hook of the suite's tuning and (with
// NEVER_DOWN_CHECK_BEFORE_MAIN set) before main. Each is recorded against its case, or the
// run, and the run goes on to its complete report. C strings compare as text, a null one shows
// as nullptr.

#include <cstdlib>
#include <string>

#include "runner/runner.h"

namespace {

struct ClosesItsHandles {
  ~ClosesItsHandles() { RUNNER_ASSERT_EQ(open_handles, 0, "every handle closed"); }
  int open_handles = 1;
};

const bool checked_before_main = [] {
  if (std::getenv("NEVER_DOWN_CHECK_BEFORE_MAIN") != nullptr) RUNNER_ASSERT_EQ(1 + 1, 3, "checked before main");
  return true;
}();

}  // namespace

RUNNER_TEST(c_strings_compare_as_text) {
  char buffer[] = "abc";
  const char* same = "abc";
  RUNNER_ASSERT_EQ(buffer, same);
  RUNNER_ASSERT_NE(same, "abd");
}

RUNNER_TEST(destructor_fails_a_check) { ClosesItsHandles handles; }

RUNNER_TEST(destructor_fails_while_a_failure_unwinds) {
  ClosesItsHandles handles;
  RUNNER_ASSERT_EQ(2 + 2, 5);
}

RUNNER_TEST(hook_fails_after_the_case) {}

RUNNER_TEST(null_c_string_is_no_text) {
  const char* name = nullptr;
  RUNNER_EXPECT_EQ(name, "x");
}

RUNNER_TEST(passes) { RUNNER_ASSERT(checked_before_main); }

int main(int argc, char** argv) {
  runner::RunnerTuning tuning;
  tuning.after_each_passed_case = [] {
    if (runner::current_thread_name() == "hook_fails_after_the_case") RUNNER_ASSERT_EQ(std::string("hook"), "tuning");
  };
  runner::runner_main(runner::registered_cases(), argc, argv, tuning);
  return 0;
}
