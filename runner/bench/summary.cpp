/*
 * Computes sums, percentiles and spread figures for a list of samples. Ranking is done on a sorted
 * copy, so the caller's order survives, and winsorize is the one function that writes to the
 * caller's samples. summarize sorts once and reads the median and quartiles from that copy. It
 * needs at least one sample, as percentile does, while winsorize accepts an empty list.
 */
#include "runner/bench/summary.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace runner {
namespace {

// Maps a double to an unsigned key whose order is the IEEE total order: negative values
// (including -0 and negative NaNs) below positive ones, NaNs at the ends. Sorting with `<`
// alone would be undefined for NaN and would not separate -0 from +0.
std::uint64_t total_order_key(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  constexpr std::uint64_t sign = std::uint64_t{1} << 63;
  // Flipping all bits of a negative value clears its sign and reverses the order of magnitudes, so
  // -2 sorts below -1. Setting the sign bit of a positive value lifts it above all of those.
  return (bits & sign) != 0 ? ~bits : bits | sign;
}

std::vector<double> sorted_copy(std::span<const double> samples) {
  std::vector<double> sorted(samples.begin(), samples.end());
  std::sort(sorted.begin(), sorted.end(),
            [](double a, double b) { return total_order_key(a) < total_order_key(b); });
  return sorted;
}

double percentile_of_sorted(const std::vector<double>& sorted, double p) {
  if (sorted.size() == 1) return sorted.front();
  // Rank size - 1 has no upper neighbour, so `n + 1` below would read past the end.
  if (p == 100) return sorted.back();
  // For 8 samples and p = 25 the rank is 0.25 * 7 = 1.75: three quarters of the way from sorted[1]
  // to sorted[2].
  const double rank = p / 100 * static_cast<double>(sorted.size() - 1);
  const double lower_rank = std::floor(rank);
  const auto n = static_cast<std::size_t>(lower_rank);
  const double lo = sorted[n];
  const double hi = sorted[n + 1];
  return lo + (hi - lo) * (rank - lower_rank);
}

}  // namespace

double exact_sum(std::span<const double> samples) {
  std::vector<double> partials;
  for (double x : samples) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < partials.size(); ++i) {
      double y = partials[i];
      // The rounding error below is exact only when x has the larger magnitude.
      if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
      const double hi = x + y;
      const double lo = y - (hi - x);
      // Compacts in place: `kept` never passes `i`, so no partial is overwritten before it is
      // read.
      if (lo != 0) partials[kept++] = lo;
      x = hi;
    }
    partials.resize(kept);
    partials.push_back(x);
  }
  double sum = 0;
  for (double partial : partials) sum += partial;
  return sum;
}

double percentile(std::span<const double> samples, double p) {
  return percentile_of_sorted(sorted_copy(samples), p);
}

void winsorize(std::span<double> samples, double percent) {
  if (samples.empty()) return;
  const std::vector<double> sorted = sorted_copy(samples);
  const double low = percentile_of_sorted(sorted, percent);
  const double high = percentile_of_sorted(sorted, 100 - percent);
  // Both bounds were taken from the copy, so clamping one sample cannot shift them. std::clamp
  // needs low <= high, hence percent <= 50.
  for (double& sample : samples) sample = std::clamp(sample, low, high);
}

Summary summarize(std::span<const double> samples) {
  const std::vector<double> sorted = sorted_copy(samples);
  const auto count = static_cast<double>(samples.size());

  Summary s;
  s.sample_sum = exact_sum(samples);
  s.minimum = samples.front();
  s.maximum = samples.front();
  for (double x : samples) {
    // fmin and fmax ignore a NaN operand when the other is a number.
    s.minimum = std::fmin(s.minimum, x);
    s.maximum = std::fmax(s.maximum, x);
  }
  s.mean = s.sample_sum / count;
  s.median = percentile_of_sorted(sorted, 50);
  if (samples.size() >= 2) {
    double squares = 0;
    for (double x : samples) squares += (x - s.mean) * (x - s.mean);
    // Divides by count - 1 (sample variance); a single sample would give 0 / 0, so it keeps the
    // default of 0.
    s.variance = squares / (count - 1);
  }
  s.standard_deviation = std::sqrt(s.variance);
  s.standard_deviation_percent = s.standard_deviation / s.mean * 100;

  std::vector<double> deviations;
  deviations.reserve(samples.size());
  for (double x : samples) deviations.push_back(std::fabs(s.median - x));
  // The factor 1.4826 makes the figure comparable to a standard deviation for normally distributed
  // samples.
  s.median_absolute_deviation = percentile(deviations, 50) * 1.4826;
  s.median_absolute_deviation_percent = s.median_absolute_deviation / s.median * 100;

  s.quartile_points = {percentile_of_sorted(sorted, 25), s.median, percentile_of_sorted(sorted, 75)};
  s.interquartile_range = s.quartile_points[2] - s.quartile_points[0];
  return s;
}

}  // namespace runner
