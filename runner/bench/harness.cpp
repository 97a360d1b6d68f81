#include "runner/bench/harness.h"

#include <cmath>
#include <limits>
#include <vector>

namespace runner {

#if !defined(__GNUC__) && !defined(__clang__)
const void* volatile detail::opaque_sink = nullptr;
#endif

namespace {

// Far beyond any batch that a real body needs to reach a sample time; keeps doubling finite
// for a body that the clock cannot see at all.
constexpr std::uint64_t max_batch = std::uint64_t{1} << 40;

// Samples at the edges that winsorizing clamps to the inner percentiles.
constexpr double winsorized_percent = 5;

double per_iteration(std::chrono::nanoseconds elapsed, std::uint64_t batch) {
  return static_cast<double>(elapsed.count()) / static_cast<double>(batch);
}

}  // namespace

void BenchHarness::measure(TimeBatch time_batch, void* body) {
  const auto started = std::chrono::steady_clock::now();
  const auto budget_spent = [&] { return std::chrono::steady_clock::now() - started >= budget_.time_limit; };

  // A first call that pays for cold caches or lazy set-up would otherwise end calibration
  // with a batch far too small.
  (void)time_batch(body, 1);
  std::uint64_t batch = 1;
  std::chrono::nanoseconds elapsed = time_batch(body, batch);
  while (elapsed < budget_.sample_time && batch < max_batch && !budget_spent()) {
    batch *= 2;
    elapsed = time_batch(body, batch);
  }

  std::vector<double> samples{per_iteration(elapsed, batch)};
  const std::size_t round = budget_.round_samples == 0 ? 1 : budget_.round_samples;
  double previous_median = std::numeric_limits<double>::quiet_NaN();
  while (!budget_spent()) {
    samples.push_back(per_iteration(time_batch(body, batch), batch));
    if (samples.size() % round != 0) continue;
    std::vector<double> kept = samples;
    winsorize(kept, winsorized_percent);
    const double median = percentile(kept, 50);
    if (std::fabs(median - previous_median) <= budget_.settled_change * median) break;
    previous_median = median;
  }

  winsorize(samples, winsorized_percent);
  summary_ = summarize(samples);
}

}  // namespace runner
