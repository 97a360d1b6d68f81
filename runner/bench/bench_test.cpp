/*
 * Drives run_benchmark and run_benchmark_as_test with small bodies that measure, do not measure,
 * fail, return an error, throw or skip, and checks the record that comes back. The fixture
 * installs stream capture around each test, so what a body prints to std::cout ends up in the
 * record's stdout_bytes. Timings vary between runs, so measured figures are checked by their
 * relations to each other, while the unmeasured case has exact values. The last test needs no
 * fixture, since single mode returns the body's result directly.
 */
#include "runner/bench/bench.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

#include "runner/bench/harness.h"
#include "runner/run/case_threads.h"
#include "runner/run/capture.h"
#include "runner/run/failure.h"
#include "runner/run/skip.h"

namespace runner {
namespace {

using namespace std::chrono_literals;

// Keeps the measuring tests quick; the tests that use the default budget have bodies that do not
// measure.
BenchBudget short_budget() {
  BenchBudget budget;
  budget.sample_time = 20us;
  budget.round_samples = 20;
  budget.time_limit = 50ms;
  return budget;
}

std::uint64_t sum_of(const std::vector<std::uint64_t>& values) {
  return std::accumulate(values.begin(), values.end(), std::uint64_t{0});
}

// 512 values of 8 bytes make the 4096 bytes per iteration that the throughput check relies on.
CaseResult measures_with_bytes(BenchHarness& harness) {
  std::cout << "measuring" << std::endl;
  std::vector<std::uint64_t> values(512, 3);
  harness.bytes_per_iteration = values.size() * sizeof(std::uint64_t);
  harness.iter([&] { return sum_of(opaque(values)); });
  return std::nullopt;
}

CaseResult measures_without_bytes(BenchHarness& harness) {
  std::vector<std::uint64_t> values(512, 3);
  harness.iter([&] { return sum_of(opaque(values)); });
  return std::nullopt;
}

CaseResult never_measures(BenchHarness& harness) {
  harness.bytes_per_iteration = 4096;  // no throughput without a measurement
  std::cout << "set up only" << std::endl;
  return std::nullopt;
}

// Fails after a finished measurement, so the test also shows that the failure outweighs figures
// already taken.
CaseResult raises_a_failure(BenchHarness& harness) {
  std::cout << "before the failure" << std::endl;
  harness.iter([] { return 1; });
  fail("benchmark input is broken");
}

// Ends by returning text rather than raising, the path on which the runner itself must add the
// message to the output.
CaseResult returns_an_error(BenchHarness&) {
  std::cout << "before the error" << std::endl;
  return std::string("returned error text");
}

CaseResult throws_a_standard_exception(BenchHarness&) { throw std::runtime_error("bad state"); }

CaseDescriptor descriptor(std::string_view name, BenchmarkFunction function) {
  CaseDescriptor desc;
  desc.name = name;
  desc.case_kind = CaseKind::integration;
  desc.case_function = {CaseFunction::Kind::benchmark, nullptr, function};
  desc.name_padding = NamePadding::pad_on_right;
  return desc;
}

class RunBenchmark : public ::testing::Test {
 protected:
  // Capture works per thread through a current target; installing it here only lets the streams
  // honour the target that run_benchmark sets.
  void SetUp() override { install_stream_capture(); }
  void TearDown() override {
    // Checked after each test's body, so a target left set by any kind of ending shows up, not
    // only by the successful one.
    EXPECT_EQ(current_capture(), nullptr) << "the capture target outlived the benchmark";
    remove_stream_capture();
  }
};

TEST_F(RunBenchmark, AMeasuredBenchmarkReportsItsSummaryAndThroughput) {
  const CaseDescriptor desc = descriptor("bench_sum", &measures_with_bytes);
  const CompletionRecord record = run_benchmark(7, desc, false, short_budget());
  EXPECT_EQ(record.case_id, 7u);
  EXPECT_EQ(record.desc.name, "bench_sum");
  EXPECT_EQ(record.desc.name_padding, NamePadding::pad_on_right);
  EXPECT_FALSE(record.exec_time.has_value());
  EXPECT_EQ(record.stdout_bytes, "measuring\n");
  ASSERT_EQ(record.outcome.kind, OutcomeKind::bench_result);

  const BenchMeasurements& m = record.outcome.measurements;
  EXPECT_GT(m.summary.median, 0.0);
  EXPECT_LE(m.summary.minimum, m.summary.median);
  EXPECT_LE(m.summary.median, m.summary.maximum);
  // With a single sample, sum and maximum would be equal.
  EXPECT_GT(m.summary.sample_sum, m.summary.maximum) << "a summary of several samples";
  // Repeats the calculation with the same truncation: a median of 150.7 ns counts as 150, and 4096
  // * 1000 / 150 gives 27306 MB/s.
  const std::uint64_t truncated = std::max<std::uint64_t>(1, saturating_unsigned(m.summary.median));
  EXPECT_EQ(m.throughput, std::uint64_t{4096} * 1000 / truncated);
  EXPECT_GT(m.throughput, 0u);
  EXPECT_NE(bench_text(m).find(" MB/s"), std::string::npos);
}

TEST_F(RunBenchmark, NoBytesPerIterationMeansNoThroughput) {
  const CompletionRecord record =
      run_benchmark(0, descriptor("bench_plain", &measures_without_bytes), false, short_budget());
  ASSERT_EQ(record.outcome.kind, OutcomeKind::bench_result);
  EXPECT_GT(record.outcome.measurements.summary.median, 0.0);
  EXPECT_EQ(record.outcome.measurements.throughput, 0u);
  const std::string text = bench_text(record.outcome.measurements);
  EXPECT_EQ(text.find("MB/s"), std::string::npos) << text;
  // The median is padded to 14 characters, so the unit starts at index 14 as long as the number
  // itself is no wider.
  EXPECT_EQ(text.find(" ns/iter (+/- "), 14u) << text;
}

TEST_F(RunBenchmark, ABenchmarkThatNeverMeasuresReportsTheZeroSample) {
  // The body sets a byte count but does not call iter, so this covers the zero throughput as well
  // as the zero summary.
  const CompletionRecord record = run_benchmark(1, descriptor("bench_idle", &never_measures), false);
  ASSERT_EQ(record.outcome.kind, OutcomeKind::bench_result);
  const BenchMeasurements& m = record.outcome.measurements;
  EXPECT_EQ(m.throughput, 0u);
  EXPECT_EQ(m.summary.sample_sum, 0.0);
  EXPECT_EQ(m.summary.median, 0.0);
  EXPECT_EQ(m.summary.variance, 0.0);
  EXPECT_EQ(m.summary.standard_deviation, 0.0);
  // "0.00" takes 4 of the 14 columns, leaving 10 spaces; maximum minus minimum of one sample gives
  // the zero spread.
  EXPECT_EQ(bench_text(m), "          0.00 ns/iter (+/- 0.00)");
  EXPECT_EQ(record.stdout_bytes, "set up only\n");
}

TEST_F(RunBenchmark, FailuresAndErrorsFailWithTheCapturedOutputKept) {
  const CompletionRecord raised =
      run_benchmark(2, descriptor("bench_raises", &raises_a_failure), false, short_budget());
  EXPECT_EQ(raised.outcome.kind, OutcomeKind::failed);
  // The outcome carries no text of its own: the report is found in the captured output.
  EXPECT_TRUE(raised.outcome.message.empty());
  // Searching backwards from position 0 can match only at the start, so this means "begins with".
  EXPECT_EQ(raised.stdout_bytes.rfind("before the failure\n", 0), 0u) << raised.stdout_bytes;
  EXPECT_NE(raised.stdout_bytes.find(" panicked at "), std::string::npos) << raised.stdout_bytes;
  EXPECT_NE(raised.stdout_bytes.find("benchmark input is broken\n"), std::string::npos)
      << raised.stdout_bytes;

  const CompletionRecord returned = run_benchmark(3, descriptor("bench_errs", &returns_an_error), false);
  EXPECT_EQ(returned.outcome.kind, OutcomeKind::failed);
  // A returned error is not raised, so no failure report names it: its text is kept as an
  // "Error: " line instead.
  EXPECT_EQ(returned.stdout_bytes, "before the error\nError: returned error text\n");

  const CompletionRecord thrown =
      run_benchmark(4, descriptor("bench_throws", &throws_a_standard_exception), false);
  EXPECT_EQ(thrown.outcome.kind, OutcomeKind::failed);
  EXPECT_NE(thrown.stdout_bytes.find("bad state"), std::string::npos) << thrown.stdout_bytes;
}

// A benchmark that skips, on its own thread or on one it started, is ignored with its reason
// and not measured; a failure on a thread it started fails it, and wins over a skip.
TEST_F(RunBenchmark, SkipsAreIgnoredAndThreadFailuresFail) {
  struct Ending {
    const char* label;
    BenchmarkFunction body;
    OutcomeKind kind;
  };
  // The bodies that start threads join them before they end, so each thread's ending is already
  // recorded when the endings are combined.
  const std::vector<Ending> endings = {
      {"skips while measuring", [](BenchHarness& harness) -> CaseResult {
         std::cout << "not shown" << std::endl;
         // The skip is raised from inside the measuring call and has to pass out through the
         // harness.
         harness.iter([] { skip("no bash here"); });
         return std::nullopt;
       }, OutcomeKind::ignored},
      {"a spawned thread skips", [](BenchHarness&) -> CaseResult {
         spawn_thread([] { skip("no bash here"); }).join();
         return std::nullopt;
       }, OutcomeKind::ignored},
      {"a spawned thread fails", [](BenchHarness&) -> CaseResult {
         spawn_thread([] { fail("broken on a thread"); }).join();
         return std::nullopt;
       }, OutcomeKind::failed},
      {"one thread fails, the benchmark skips", [](BenchHarness&) -> CaseResult {
         // The thread's failure is recorded before the body skips, so both endings are present and
         // the failure must win.
         spawn_thread([] { fail("broken on a thread"); }).join();
         skip("no bash here");
       }, OutcomeKind::failed},
  };
  for (const Ending& ending : endings) {
    const CompletionRecord record = run_benchmark(6, descriptor("bench_ends", ending.body), false, short_budget());
    EXPECT_EQ(record.outcome.kind, ending.kind) << ending.label;
    if (ending.kind == OutcomeKind::ignored) {
      // The reason travels in the descriptor, and the output printed before the skip is dropped.
      EXPECT_EQ(record.desc.ignore_message, std::optional<std::string_view>("no bash here")) << ending.label;
      EXPECT_EQ(record.stdout_bytes, "") << ending.label;
    } else {
      // A thread's failure report must land in the benchmark's own captured output, although
      // another thread wrote it.
      EXPECT_NE(record.stdout_bytes.find("broken on a thread\n"), std::string::npos) << record.stdout_bytes;
    }
    // The thread-failure target must be put back after skips and failures alike, or later threads
    // would report to a finished benchmark.
    EXPECT_EQ(current_thread_failures(), nullptr) << ending.label;
  }
}

TEST_F(RunBenchmark, WithoutCaptureNothingIsCollected) {
  ::testing::internal::CaptureStdout();
  // With no_capture set, no target is put in place, so the text passes through the installed
  // stream capture to the real standard output, which GoogleTest collects here.
  const CompletionRecord record = run_benchmark(5, descriptor("bench_idle", &never_measures), true);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(record.outcome.kind, OutcomeKind::bench_result);
  EXPECT_TRUE(record.stdout_bytes.empty());
  EXPECT_NE(console.find("set up only"), std::string::npos) << console;
}

TEST(RunBenchmarkAsTest, RunsTheBodyOnceAndPassesTheResultThrough) {
  // Static so that a lambda without captures can count in it; the reset on the next line keeps a
  // repeated run of the test from starting at 1.
  static int calls;
  calls = 0;
  const BenchmarkFunction counting = [](BenchHarness& harness) -> CaseResult {
    EXPECT_EQ(harness.mode(), BenchHarness::Mode::single);
    EXPECT_EQ(harness.bytes_per_iteration, 0u);
    // Single mode calls the closure once and takes no samples, hence one call in total and no
    // summary.
    harness.iter([] { return ++calls; });
    EXPECT_FALSE(harness.summary().has_value());
    return std::nullopt;
  };
  EXPECT_EQ(run_benchmark_as_test(counting), std::nullopt);
  EXPECT_EQ(calls, 1);

  EXPECT_EQ(run_benchmark_as_test(&returns_an_error), std::optional<std::string>("returned error text"));
  // A raised failure is left to the caller's case boundary.
  EXPECT_THROW(run_benchmark_as_test(&throws_a_standard_exception), std::runtime_error);
}

}  // namespace
}  // namespace runner
