#include "runner/bench/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <numeric>
#include <vector>

namespace runner {
namespace {

using namespace std::chrono_literals;

// Short budgets keep these tests quick; the checks below hold for any machine speed.
BenchBudget quick_budget() {
  BenchBudget budget;
  budget.sample_time = 20us;
  budget.round_samples = 20;
  budget.time_limit = 100ms;
  return budget;
}

void spin_for(std::chrono::nanoseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < until) {
  }
}

TEST(BenchHarness, SingleModeRunsTheBodyOnceAndRecordsNothing) {
  BenchHarness harness(BenchHarness::Mode::single);
  int calls = 0;
  harness.iter([&] { return ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(harness.summary().has_value());
  EXPECT_EQ(harness.bytes_per_iteration, 0u);
}

TEST(BenchHarness, MeasuringRecordsNanosecondsPerIteration) {
  BenchHarness harness(BenchHarness::Mode::measuring, quick_budget());
  std::uint64_t calls = 0;
  // Each iteration spins at least 5 µs, so no per-iteration sample can be below that.
  harness.iter([&] {
    ++calls;
    spin_for(5us);
  });
  ASSERT_TRUE(harness.summary().has_value());
  const Summary& s = *harness.summary();
  EXPECT_GE(s.minimum, 5000.0);
  EXPECT_LE(s.minimum, s.median);
  EXPECT_LE(s.median, s.maximum);
  // Batches were grown past the 20 µs sample time: a sample covers several iterations.
  EXPECT_GE(calls, 4u);
}

TEST(BenchHarness, BatchesCheapBodiesAndKeepsTheirWork) {
  // Time enough for a whole round even when a sanitizer slows the body and other tests hold the
  // processors; the harness still ends as soon as its rounds settle.
  BenchBudget budget = quick_budget();
  budget.time_limit = 10s;
  BenchHarness harness(BenchHarness::Mode::measuring, budget);
  std::vector<std::uint32_t> data(256);
  std::iota(data.begin(), data.end(), 1u);
  std::uint64_t calls = 0;
  harness.iter([&] {
    ++calls;
    std::uint32_t sum = 0;
    for (std::uint32_t x : opaque(data)) sum += x;  // the same vector, not a copy
    return sum;
  });
  ASSERT_TRUE(harness.summary().has_value());
  EXPECT_GT(harness.summary()->median, 0.0) << "the summed work was optimised away";
  // A sample of one iteration would be far shorter than the 20 µs sample time.
  EXPECT_GT(calls, 100u);
}

TEST(BenchHarness, StopsWhenTheTimeLimitIsSpentEvenIfNotSettled) {
  BenchBudget budget = quick_budget();
  budget.round_samples = 1000;  // a round that never completes within the limit
  budget.time_limit = 20ms;
  BenchHarness harness(BenchHarness::Mode::measuring, budget);
  int calls = 0;
  harness.iter([&] {
    ++calls;
    spin_for(2ms);
  });
  ASSERT_TRUE(harness.summary().has_value());
  // Each call takes at least 2 ms, so at most about 11 timed calls and the warm-up fit into the
  // limit; a slower machine only makes the count smaller.
  EXPECT_LE(calls, 13);
  EXPECT_GE(harness.summary()->minimum, 2e6);
}

TEST(BenchHarness, ABodyLongerThanTheWholeLimitIsTimedOnceAfterTheWarmUp) {
  BenchBudget budget = quick_budget();
  budget.time_limit = 1ms;
  BenchHarness harness(BenchHarness::Mode::measuring, budget);
  int calls = 0;
  harness.iter([&] {
    ++calls;
    spin_for(3ms);
  });
  EXPECT_EQ(calls, 2);
  ASSERT_TRUE(harness.summary().has_value());
  EXPECT_EQ(harness.summary()->minimum, harness.summary()->maximum);
  EXPECT_GE(harness.summary()->median, 3e6);
}

TEST(BenchHarness, AFailureInTheBodyLeavesIterAtOnce) {
  struct Stop {};
  BenchHarness harness(BenchHarness::Mode::measuring, quick_budget());
  int calls = 0;
  EXPECT_THROW(harness.iter([&] {
    if (++calls == 3) throw Stop{};
  }),
               Stop);
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(harness.summary().has_value());
}

}  // namespace
}  // namespace runner
