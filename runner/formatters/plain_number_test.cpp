/*
 * Checks plain_decimal against fixed texts, then by reading its output back with strtod and
 * comparing the doubles with EXPECT_EQ, so a single lost bit fails. Extremes and a seeded random
 * sweep go through the same read-back. The duration cases pass through both functions, so they
 * depend on plain_decimal being right.
 */
#include "runner/formatters/plain_number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <random>

namespace runner {
namespace {

TEST(PlainDecimal, WritesTheShortestPlainForm) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {1.0, "1"},
      {0.5, "0.5"},
      {0.000123, "0.000123"},
      {1500.0, "1500"},
      {0.25, "0.25"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1.0 / 3.0, "0.3333333333333333"},
      {123456789.125, "123456789.125"},
      // Where scientific notation would be shorter, the form stays plain.
      {1e22, "10000000000000000000000"},
      {1e-7, "0.0000001"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_decimal(c.value), c.text) << c.text;
}

// The extremes need the longest texts; they must still read back to the same double.
TEST(PlainDecimal, ExtremesStayPlainAndReadBack) {
  for (const double value : {DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -DBL_MAX}) {
    const std::string text = plain_decimal(value);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
  // The smallest subnormal is about 4.9e-324, so its plain text starts with "0." and a long run of
  // zeros.
  EXPECT_EQ(plain_decimal(DBL_TRUE_MIN).substr(0, 6), "0.0000");
}

TEST(PlainDecimal, RandomValuesReadBackWithoutTrailingZeros) {
  std::mt19937_64 random(20240601);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 12);
  for (int i = 0; i < 2000; ++i) {
    // Scaling by a power of two from 2^-36 to 2^36 gives values from about 1.5e-11 to 6.9e11, on
    // both sides of 1.
    const double value = std::ldexp(mantissa(random), exponent(random) * 3);
    const std::string text = plain_decimal(value);
    ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    // An integral value such as 1500 rightly ends in a zero, so only text with a decimal point is
    // checked for one.
    if (text.find('.') != std::string::npos) {
      ASSERT_NE(text.back(), '0') << text;
    }
    ASSERT_NE(text.back(), '.') << text;
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
}

TEST(DurationSeconds, AddsWholeSecondsAndNanoseconds) {
  using namespace std::chrono_literals;
  const struct {
    Duration duration;
    const char* text;
  } cases[] = {
      {0ns, "0"},
      {512ms, "0.512"},
      {1000ms, "1"},
      {1500ms, "1.5"},
      {123456789ns, "0.123456789"},
      {2s + 1ns, "2.000000001"},
      {3600s + 250ms, "3600.25"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_decimal(duration_seconds(c.duration)), c.text) << c.text;
}

}  // namespace
}  // namespace runner
