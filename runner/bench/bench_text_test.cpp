/*
 * Pins the exact strings and integers that the benchmark report helpers produce: numbers grouped
 * in thousands with two decimals, the one-line result, and the throughput figure. The inputs are
 * written out by hand and no clock is involved, so results can be compared exactly.
 */
#include <gtest/gtest.h>

#include <string>

#include "runner/bench/bench.h"

namespace runner {
namespace {

TEST(ThousandsText, SeparatesGroupsAndPadsTheUnitsAfterASeparator) {
  struct Case {
    double n;
    const char* text;
  };
  const Case cases[] = {
      {1234567.891, "1,234,567.89"},
      {999.5, "999.50"},
      {0.25, "0.25"},
      {1000.5, "1,000.50"},
      {0.0, "0.00"},
      {1000.0, "1,000.00"},
      {1000000.0, "1,000,000.00"},
      {1002003.004, "1,002,003.00"},
      {12345678901.5, "12,345,678,901.50"},
      // Groups are cut before the decimals are rounded, so rounding cannot carry into them.
      {999999.999, "999,1000.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(thousands_text(c.n), c.text) << c.n;
}

// Sets only the values that the expected lines depend on; every other Summary field keeps its
// default of zero.
BenchMeasurements measurements(double median, double minimum, double maximum, std::uint64_t throughput) {
  BenchMeasurements m;
  m.summary.median = median;
  m.summary.minimum = minimum;
  m.summary.maximum = maximum;
  m.throughput = throughput;
  return m;
}

TEST(BenchText, RightAlignsTheMedianAndAddsThroughputOnlyWhenThereIsSome) {
  EXPECT_EQ(bench_text(measurements(0, 0, 0, 0)), "          0.00 ns/iter (+/- 0.00)");
  // The spread is maximum minus minimum, 2500.5 - 1000 = 1500.5. The median text has 12 characters
  // and gets two spaces to fill a column of 14.
  EXPECT_EQ(bench_text(measurements(1234567.891, 1000, 2500.5, 0)), "  1,234,567.89 ns/iter (+/- 1,500.50)");
  EXPECT_EQ(bench_text(measurements(42.126, 40, 45.5, 97)), "         42.13 ns/iter (+/- 5.50) = 97 MB/s");
  // Wider than the column: no padding, nothing cut.
  EXPECT_EQ(bench_text(measurements(123456789012.0, 0, 0, 0)), "123,456,789,012.00 ns/iter (+/- 0.00)");
}

TEST(Throughput, BytesPerMicrosecondWithASubNanosecondMedianCountedAsOne) {
  EXPECT_EQ(throughput_of(0, 123.0), 0u);
  // Bytes * 1000 / nanoseconds is bytes per microsecond, which equals MB/s.
  EXPECT_EQ(throughput_of(4096, 0.4), 4096u * 1000);
  EXPECT_EQ(throughput_of(4096, 0.0), 4096u * 1000);
  EXPECT_EQ(throughput_of(4096, 1.9), 4096u * 1000) << "the median is truncated, not rounded";
  EXPECT_EQ(throughput_of(4096, 1000.0), 4096u);
  EXPECT_EQ(throughput_of(1000, 3333.9), 300u) << "integer division of 1000000 by 3333";
}

}  // namespace
}  // namespace runner
