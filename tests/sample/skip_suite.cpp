// Cases that skip at run time, every way a case can: on its own thread, after printing, on the
// threads it starts, as a should-panic case and as a benchmark, and against failures in the
// same case, which win. One case is ignored by its mark with the same reason, so the reports
// show that a skip reads exactly as an ignored case does.

#include <cstdio>
#include <future>
#include <iostream>
#include <thread>

#include "runner/run/execute_case.h"
#include "runner/runner.h"

RUNNER_BENCH(bench_skips, harness) {
  harness.iter([] { runner::skip("no bash here"); });
}

RUNNER_TEST(failure_on_a_thread_beats_a_skip) {
  std::thread([] { runner::fail("checked on a helper thread"); }).join();
  runner::skip("no bash here");
}

RUNNER_TEST(ignored_by_its_mark, ignore("no bash here")) {}

RUNNER_TEST(panics_after_skipping) {
  runner::at_thread_exit([] { runner::fail("failed while the thread ended"); });
  runner::skip("no bash here");
}

RUNNER_TEST(passes) { RUNNER_ASSERT_EQ(2 + 2, 4); }

RUNNER_TEST(should_panic_case_skips, should_panic) { runner::skip("no bash here"); }

RUNNER_TEST(skip_then_failure_fails) {
  runner::spawn_thread([] { runner::skip("no bash here"); }).join();
  RUNNER_ASSERT_EQ(2 + 2, 5, "checked after a thread skipped");
}

RUNNER_TEST(skips_after_printing) {
  std::cout << "looked for bash\n";
  std::printf("found none\n");
  runner::skip("no bash here");
}

RUNNER_TEST(skips_in_an_async_task) {
  std::async(std::launch::async, [] { runner::skip("no service here"); }).get();
}

RUNNER_TEST(skips_on_a_plain_thread) {
  std::thread([] { runner::skip("not on this system"); }).join();
}

RUNNER_TEST(skips_on_a_spawned_thread) {
  runner::spawn_thread([] { runner::skip("no network here"); }).join();
}

RUNNER_TEST(skips_on_its_own_thread) { runner::skip("no bash here"); }

int main(int argc, char** argv) {
  runner::runner_main(runner::registered_cases(), argc, argv);
  return 0;
}
