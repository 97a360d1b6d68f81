// A small, fixed suite for the listing tests: tests and benchmarks, ignored and expected-failure
// cases, so every listing count moves. Its cases never need to run.

#include "runner/run/failure.h"
#include "runner/run/register.h"
#include "runner/run/runner_main.h"

RUNNER_TEST(alpha) {}

RUNNER_TEST(alpha_ignored, ignore) {}

RUNNER_BENCH(bench_sum, harness) { (void)harness; }

RUNNER_TEST(beta_should_panic, should_panic("boom")) { runner::fail("boom"); }

RUNNER_BENCH(zeta_bench, harness, ignore) { (void)harness; }

int main(int argc, char** argv) {
  runner::runner_main(runner::registered_cases(), argc, argv);
  return 0;
}
