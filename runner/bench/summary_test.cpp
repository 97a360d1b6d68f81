/*
 * Checks the statistics functions against precomputed values, using a few fixed lists: a mixed one
 * of even length, one of odd length with an outlier, one whose huge values cancel, and single
 * samples. The same lists return in several tests, so the percentile and clamping results can be
 * related to the summaries. EXPECT_EQ is used where the result must be exact, EXPECT_DOUBLE_EQ
 * where the last bits may differ.
 */
#include "runner/bench/summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace runner {
namespace {

// Expected values were computed independently with python3:
//   math.fsum(xs); statistics.median / variance / stdev;
//   statistics.quantiles(xs, n=4, method='inclusive') for the quartiles and
//   statistics.quantiles(xs, n=100, method='inclusive') for other percentiles (both interpolate
//   linearly between the two nearest ranks);
//   statistics.median([abs(median - x) for x in xs]) * 1.4826 for the MAD.

TEST(ExactSum, KeepsWhatAddingOneByOneLoses) {
  struct Case {
    std::vector<double> samples;
    double fsum;
    double naive;
  };
  // In the second case plain addition loses the first 1.0 in 1e100, so after the cancellation only
  // the last 1.0 is left. exact_sum keeps that 1.0 as a partial of its own and reaches 2.0.
  const Case cases[] = {
      {{0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, 1.0, 0.9999999999999999},
      {{1e100, 1.0, -1e100, 1.0}, 2.0, 1.0},
      {{12.0, 7.5, 3.25, 40.0, 9.0, 7.5, 15.0, 1.0}, 95.25, 95.25},
  };
  for (const Case& c : cases) {
    double naive = 0;
    for (double x : c.samples) naive += x;
    // Proves that the input really loses precision when added plainly; without it the exact_sum
    // check could pass for the wrong reason.
    EXPECT_EQ(naive, c.naive) << "the fixture no longer shows the rounding loss";
    EXPECT_EQ(exact_sum(c.samples), c.fsum);
    EXPECT_EQ(summarize(c.samples).sample_sum, c.fsum);
  }
}

TEST(Summarize, MatchesIndependentlyComputedStatistics) {
  const std::vector<double> samples{12.0, 7.5, 3.25, 40.0, 9.0, 7.5, 15.0, 1.0};
  const Summary s = summarize(samples);
  EXPECT_EQ(s.sample_sum, 95.25);
  EXPECT_EQ(s.minimum, 1.0);
  EXPECT_EQ(s.maximum, 40.0);
  EXPECT_DOUBLE_EQ(s.mean, 11.90625);
  // Sorted, the list is 1, 3.25, 7.5, 7.5, 9, 12, 15, 40. Rank 3.5 lies midway between 7.5 and 9.
  EXPECT_DOUBLE_EQ(s.median, 8.25);
  EXPECT_DOUBLE_EQ(s.variance, 148.5703125);
  EXPECT_DOUBLE_EQ(s.standard_deviation, 12.188942222358756);
  EXPECT_DOUBLE_EQ(s.standard_deviation_percent, 102.3743178780788);
  // The middle two distances from 8.25 are 3.75 and 5, so the median distance is 4.375, and 4.375
  // * 1.4826 = 6.486375.
  EXPECT_DOUBLE_EQ(s.median_absolute_deviation, 6.486375);
  EXPECT_DOUBLE_EQ(s.median_absolute_deviation_percent, 78.62272727272726);
  EXPECT_DOUBLE_EQ(s.quartile_points[0], 6.4375);
  EXPECT_DOUBLE_EQ(s.quartile_points[1], 8.25);
  // Rank 0.75 * 7 = 5.25 gives 12 + 0.25 * (15 - 12).
  EXPECT_DOUBLE_EQ(s.quartile_points[2], 12.75);
  EXPECT_DOUBLE_EQ(s.interquartile_range, 6.3125);
}

// The value 2000 pulls the mean to 672 and the standard deviation to 498, while the median stays
// at 505 and the median distance from it is 5. With 9 samples the quartile ranks are the whole
// numbers 2 and 6, so nothing is interpolated.
TEST(Summarize, OddCountWithAnOutlier) {
  const std::vector<double> samples{530.0, 510.0, 505.0, 499.0, 2000.0, 502.0, 498.0, 507.0, 501.0};
  const Summary s = summarize(samples);
  EXPECT_EQ(s.sample_sum, 6052.0);
  EXPECT_DOUBLE_EQ(s.mean, 672.4444444444445);
  EXPECT_EQ(s.median, 505.0);
  EXPECT_DOUBLE_EQ(s.variance, 247931.27777777778);
  EXPECT_DOUBLE_EQ(s.standard_deviation, 497.92698036738057);
  EXPECT_DOUBLE_EQ(s.standard_deviation_percent, 74.04730375588937);
  EXPECT_DOUBLE_EQ(s.median_absolute_deviation, 7.412999999999999);
  EXPECT_DOUBLE_EQ(s.median_absolute_deviation_percent, 1.4679207920792077);
  EXPECT_EQ(s.quartile_points[0], 501.0);
  EXPECT_EQ(s.quartile_points[2], 510.0);
  EXPECT_EQ(s.interquartile_range, 9.0);
}

TEST(Summarize, HugeMagnitudesThatCancel) {
  const std::vector<double> samples{1e100, 1.0, -1e100, 1.0};
  const Summary s = summarize(samples);
  EXPECT_EQ(s.sample_sum, 2.0);
  EXPECT_EQ(s.mean, 0.5);
  EXPECT_EQ(s.minimum, -1e100);
  EXPECT_EQ(s.maximum, 1e100);
  EXPECT_EQ(s.median, 1.0);
  EXPECT_DOUBLE_EQ(s.variance, 6.666666666666667e+199);
  // Rank 0.75 lies between -1e100 and 1, so a quarter of -1e100 remains.
  EXPECT_DOUBLE_EQ(s.quartile_points[0], -2.5e+99);
  EXPECT_DOUBLE_EQ(s.quartile_points[2], 2.5e+99);
  EXPECT_DOUBLE_EQ(s.median_absolute_deviation, 7.412999999999999e+99);
}

// Covers the branches for one sample: no interpolation, and a variance that keeps its default of
// zero instead of dividing by count - 1.
TEST(Summarize, SingleSample) {
  for (const double sample : {0.0, 42.5}) {
    const Summary s = summarize(std::vector<double>{sample});
    EXPECT_EQ(s.sample_sum, sample);
    EXPECT_EQ(s.minimum, sample);
    EXPECT_EQ(s.maximum, sample);
    EXPECT_EQ(s.mean, sample);
    EXPECT_EQ(s.median, sample);
    EXPECT_EQ(s.variance, 0.0);
    EXPECT_EQ(s.standard_deviation, 0.0);
    EXPECT_EQ(s.median_absolute_deviation, 0.0);
    EXPECT_EQ(s.quartile_points[0], sample);
    EXPECT_EQ(s.quartile_points[2], sample);
    EXPECT_EQ(s.interquartile_range, 0.0);
  }
  // 0 / 0: the percentages of a summary of the sample 0.0 are not numbers.
  const Summary zero = summarize(std::vector<double>{0.0});
  EXPECT_TRUE(std::isnan(zero.standard_deviation_percent));
  EXPECT_TRUE(std::isnan(zero.median_absolute_deviation_percent));
}

TEST(Percentile, InterpolatesBetweenNearestRanks) {
  const std::vector<double> unsorted{12.0, 7.5, 3.25, 40.0, 9.0, 7.5, 15.0, 1.0};
  struct Case {
    double p;
    double expected;
  };
  // For p = 10 the rank is 0.7, so 1 + 0.7 * 2.25 = 2.575. For p = 33 the rank 2.31 falls between
  // the two equal values 7.5.
  const Case cases[] = {
      {0, 1.0}, {10, 2.575}, {25, 6.4375}, {33, 7.5}, {50, 8.25}, {90, 22.5}, {100, 40.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(percentile(unsorted, c.p), c.expected) << c.p;

  const std::vector<double> outlier{530.0, 510.0, 505.0, 499.0, 2000.0, 502.0, 498.0, 507.0, 501.0};
  EXPECT_DOUBLE_EQ(percentile(outlier, 10), 498.8);
  EXPECT_DOUBLE_EQ(percentile(outlier, 33), 501.64);
  // Rank 7.2 lies between 530 and the outlier: 530 + 0.2 * 1470 = 824.
  EXPECT_DOUBLE_EQ(percentile(outlier, 90), 824.0);
  EXPECT_EQ(percentile(std::vector<double>{7.0}, 37), 7.0);
}

TEST(Percentile, SortsByTotalOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> samples{3.0, 0.0, nan, -0.0, 1.0};
  // The lowest sample is -0.0, which compares equal to 0.0.
  EXPECT_EQ(percentile(samples, 0), 0.0);
  EXPECT_TRUE(std::isnan(percentile(samples, 100))) << "a positive NaN sorts last";
  // The order is -0.0, 0.0, 1, 3, NaN, so the middle one is 1.
  EXPECT_EQ(percentile(samples, 50), 1.0);
  EXPECT_EQ(percentile(std::vector<double>{2.0, -5.0, -nan}, 50), -5.0) << "a negative NaN sorts first";
}

// Two samples change, 2000 to 824 and 498 to 498.8; the rest keep their value and all keep their
// place.
TEST(Winsorize, ClampsToTheInnerPercentiles) {
  std::vector<double> samples{530.0, 510.0, 505.0, 499.0, 2000.0, 502.0, 498.0, 507.0, 501.0};
  winsorize(samples, 10);
  // The 10th and 90th percentiles of the list (python3 statistics.quantiles, inclusive).
  const std::vector<double> expected{530.0, 510.0, 505.0, 499.0, 824.0, 502.0, 498.8, 507.0, 501.0};
  // Stops the test on a size mismatch, so the loop cannot index past either list.
  ASSERT_EQ(samples.size(), expected.size());
  for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_DOUBLE_EQ(samples[i], expected[i]) << i;
}

}  // namespace
}  // namespace runner
