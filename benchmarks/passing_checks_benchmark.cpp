// What a passing check costs: a case body of 1,000 passing RUNNER_EXPECT_EQ on ints against the
// same loop written with plain ifs. A passing check formats nothing and allocates nothing; the
// `allocations` counter (operator new calls per body) must stay 0, else the run is an error.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "runner/check/assertions.h"
#include "runner/run/case_threads.h"

namespace {

std::atomic<std::size_t> allocation_count{0};

constexpr int checks_per_case = 1000;

std::vector<int> expected_values() {
  std::vector<int> values(checks_per_case);
  for (int i = 0; i < checks_per_case; ++i) values[static_cast<std::size_t>(i)] = i;
  return values;
}

// Runs `body` as a case's body would run, its failures counted for the case, and reports the
// allocations one body made.
template <class Body>
void measure(benchmark::State& state, Body body) {
  runner::set_current_thread_failures(std::make_shared<runner::ThreadFailures>());
  const std::vector<int> values = expected_values();
  std::size_t allocations = 0;
  for (auto _ : state) {
    const std::size_t before = allocation_count.load(std::memory_order_relaxed);
    body(values);
    allocations += allocation_count.load(std::memory_order_relaxed) - before;
  }
  runner::set_current_thread_failures(nullptr);
  state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * checks_per_case);
  if (allocations != 0) state.SkipWithError("a passing check allocated");
}

void BM_PassingExpectEq(benchmark::State& state) {
  measure(state, [](const std::vector<int>& values) {
    for (int i = 0; i < checks_per_case; ++i) {
      benchmark::DoNotOptimize(i);
      RUNNER_EXPECT_EQ(values[static_cast<std::size_t>(i)], i);
    }
  });
}
BENCHMARK(BM_PassingExpectEq);

void BM_PlainIfs(benchmark::State& state) {
  measure(state, [](const std::vector<int>& values) {
    for (int i = 0; i < checks_per_case; ++i) {
      benchmark::DoNotOptimize(i);
      if (values[static_cast<std::size_t>(i)] != i) runner::record_failure("values differ");
    }
  });
}
BENCHMARK(BM_PlainIfs);

}  // namespace

// Counts every allocation of the program; the benchmark reads the count around each body. Kept
// out of line, so that the compiler does not pair the malloc of one with a delete it sees.
[[gnu::noinline]] void* operator new(std::size_t size) {
  allocation_count.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

BENCHMARK_MAIN();
