#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace runner {

/// Statistics of a benchmark's nanoseconds-per-iteration samples.
struct Summary {
  double sample_sum = 0;
  double minimum = 0;
  double maximum = 0;
  double mean = 0;
  double median = 0;
  double variance = 0;
  double standard_deviation = 0;
  double standard_deviation_percent = 0;
  double median_absolute_deviation = 0;
  double median_absolute_deviation_percent = 0;
  std::array<double, 3> quartile_points{};  ///< 25th, 50th and 75th percentile
  double interquartile_range = 0;
};

/// What a bench_result outcome carries.
struct BenchMeasurements {
  Summary summary;
  std::uint64_t throughput = 0;  ///< MB/s; 0 when there is none
};

/// The summary of a non-empty list of samples.
Summary summarize(std::span<const double> samples);

/// The sum of the samples without the rounding loss of adding them one by one: it keeps
/// non-overlapping partial sums and adds those at the end.
double exact_sum(std::span<const double> samples);

/// The p-th percentile (0 <= p <= 100) of a non-empty list, interpolating linearly between the
/// two nearest ranks of a copy sorted by the IEEE total order.
double percentile(std::span<const double> samples, double p);

/// Clamps every sample into the range between the `percent`-th and the (100 - `percent`)-th
/// percentile, so that a few disturbed samples cannot drag the statistics (0 <= percent <= 50).
void winsorize(std::span<double> samples, double percent);

}  // namespace runner
