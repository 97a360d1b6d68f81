// A suite of synthetic cases with every outcome the runner knows, for the runner's own
// end-to-end tests. Environment knobs (all optional):
//   SAMPLE_SLOW_MS           how long `slow` sleeps (default 0)
//   SAMPLE_LONG_RUNNING_MS   when the long-running notice comes (default 60 s)

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "runner/run/execute_case.h"
#include "runner/run/failure.h"
#include "runner/run/register.h"
#include "runner/run/runner_main.h"
#include "runner/run/capture.h"

namespace {

// An unset variable gives the fallback, but a set one is read with atol, so text that does not
// start with a number counts as 0 rather than as the fallback.
long env_milliseconds(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atol(value) : fallback;
}

}  // namespace

RUNNER_TEST(passes) { std::cout << "hello from passes\n"; }

RUNNER_TEST(fails_check) {
  std::cout << "about to check\n";
  runner::fail("expected 1 to equal 2");
}

// The failure text comes back as the return value, so nothing is thrown here.
RUNNER_TEST_RESULT(fails_returning_text) { return "returned failure text"; }

RUNNER_TEST(fails_with_foreign_exception) { throw std::runtime_error("disk full"); }

// The payload is a vector, so the failure carries no message text of its own.
RUNNER_TEST(fails_non_text) { runner::raise_failure(runner::FailurePayload::value(std::vector<int>{1, 2})); }

RUNNER_TEST(should_panic_met, should_panic) { runner::fail("boom"); }

RUNNER_TEST(should_panic_unmet, should_panic) {}

// The needle stands in the middle of the message, so only a substring match can meet it.
RUNNER_TEST(should_panic_text_met, should_panic("needle")) { runner::fail("hay needle stack"); }

RUNNER_TEST(should_panic_text_unmet, should_panic("needle")) { runner::fail("hay \"stack\"\n"); }

// The payload is the int 42, which leaves no text to search for the needle.
RUNNER_TEST(should_panic_non_text, should_panic("needle")) { runner::raise_failure(runner::FailurePayload::value(42)); }

RUNNER_TEST(ignored_plain, ignore) { runner::fail("an ignored case never runs"); }

RUNNER_TEST(ignored_with_reason, ignore("slow")) { runner::fail("an ignored case never runs"); }

RUNNER_TEST(prints_from_thread) {
  std::cout << "parent before\n";
  std::thread child = runner::spawn_thread([] { std::cout << "from child thread\n"; });
  child.join();
  std::cerr << "parent after, on stderr\n";
}

RUNNER_TEST(fails_after_thread_prints) {
  std::thread child = runner::spawn_thread([] { std::cout << "child output lands in this case\n"; });
  // Join before failing: unwinding past a thread that is still joinable would call std::terminate.
  child.join();
  runner::fail("parent gives up");
}

RUNNER_TEST(panics_after_reporting_success) {
  // The body itself returns normally; the failure is raised only later, by the callback that runs
  // as the thread ends.
  runner::at_thread_exit([] { runner::fail("failed while the thread ended"); });
}

RUNNER_TEST(slow) { std::this_thread::sleep_for(std::chrono::milliseconds(env_milliseconds("SAMPLE_SLOW_MS", 0))); }

RUNNER_TEST(connects, named("net::tcp::connects")) {}

RUNNER_TEST(add_example, doctest, named("util/math.h - add (line 5)")) {}

RUNNER_TEST(kind_unknown, unknown_kind) {}

RUNNER_TEST(integration_case, integration) {}

RUNNER_TEST(compile_fail_case, compile_fail) {}

RUNNER_TEST(compile_only_case, compile_only) {}

int main(int argc, char** argv) {
  runner::RunnerTuning tuning;
  // Unset, zero, negative or non-numeric values all leave the tuning's own notice time in place.
  if (const long ms = env_milliseconds("SAMPLE_LONG_RUNNING_MS", 0); ms > 0)
    tuning.long_running_notice = std::chrono::milliseconds(ms);
  runner::runner_main(runner::registered_cases(), argc, argv, tuning);
  return 0;
}

// Benchmark functions: measured with --bench, run once as ordinary cases without it.

#include <cstdint>

#include "runner/bench/harness.h"

namespace {

std::uint64_t checksum(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  // Unsigned arithmetic wraps modulo 2^64, so overflow is well defined; an empty input returns the
  // starting value.
  for (std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3u;
  return hash;
}

}  // namespace

RUNNER_BENCH(timed_checksum, harness) {
  const std::vector<std::uint8_t> block(4096, 0x5a);
  // Must match what one call of the closure hashes, here 4096 bytes; the block is built outside
  // the closure.
  harness.bytes_per_iteration = block.size();
  harness.iter([&] { return checksum(runner::opaque(block)); });
}

// Sets a byte count but never calls iter, so the harness gets no closure to time.
RUNNER_BENCH(timed_never_measures, harness) {
  harness.bytes_per_iteration = 4096;
  std::cout << "set up without measuring\n";
}

RUNNER_BENCH(timed_fails, harness) {
  std::cout << "checking the benchmark input\n";
  harness.iter([] { return 1; });
  // Fails only after iter has returned, so the closure has already been handed over when the case
  // fails.
  runner::fail("benchmark input is broken");
}
