// A case whose failure cannot reach the case boundary: it is raised while another failure
// unwinds, so the process ends. What the case printed must still reach standard output.

#include <iostream>

#include "runner/run/failure.h"
#include "runner/run/register.h"
#include "runner/run/runner_main.h"

namespace {

struct FailsWhenDestroyed {
  ~FailsWhenDestroyed() noexcept(false) { runner::fail("second failure while unwinding"); }
};

}  // namespace

RUNNER_TEST(aborts) {
  std::cout << "printed before the abort\n";
  FailsWhenDestroyed guard;
  runner::fail("first failure");
}

int main(int argc, char** argv) {
  runner::runner_main(runner::registered_cases(), argc, argv);
  return 0;
}
