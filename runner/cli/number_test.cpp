/*
 * Exercises parse_unsigned with a table of 64-bit texts, then with narrower types, and pins the
 * wording of each failure reason. The parser stops at the first problem it meets, so several rows
 * exist to fix which of two errors is reported.
 */
#include "runner/cli/number.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace runner {
namespace {

// `error` counts only when `value` is absent; rows that expect success leave it as {}.
struct NumberCase {
  const char* text;
  std::optional<std::uint64_t> value;
  NumberError error;
};

// The limit, 2^64 - 1, ends in 5. Before the last digit the parser holds 1844674407370955161 and
// compares it with (max - digit) / 10: for a 5 both are equal and the text is accepted, for a 6
// the bound is one less and the text is too large.
TEST(ParseUnsigned, AcceptsDigitsWithOptionalPlusOnly) {
  const NumberCase cases[] = {
      {"0", 0, {}},
      {"4", 4, {}},
      {"+4", 4, {}},
      {"007", 7, {}},
      {"18446744073709551615", 18446744073709551615ULL, {}},
      {"+18446744073709551615", 18446744073709551615ULL, {}},
      {"", std::nullopt, NumberError::empty},
      {"+", std::nullopt, NumberError::invalid_digit},
      {"-", std::nullopt, NumberError::invalid_digit},
      {"-1", std::nullopt, NumberError::invalid_digit},
      {"-0", std::nullopt, NumberError::invalid_digit},
      {"++1", std::nullopt, NumberError::invalid_digit},
      {" 1", std::nullopt, NumberError::invalid_digit},
      {"1 ", std::nullopt, NumberError::invalid_digit},
      {"0x10", std::nullopt, NumberError::invalid_digit},
      {"1e3", std::nullopt, NumberError::invalid_digit},
      {"\xd9\xa3", std::nullopt, NumberError::invalid_digit},  // ARABIC-INDIC DIGIT THREE
      {"18446744073709551616", std::nullopt, NumberError::too_large},
      {"99999999999999999999", std::nullopt, NumberError::too_large},
      {"184467440737095516150", std::nullopt, NumberError::too_large},
      // Read from the left: the overflow comes before the bad character.
      {"99999999999999999999x", std::nullopt, NumberError::too_large},
      {"9x9999999999999999999", std::nullopt, NumberError::invalid_digit},
  };
  for (const NumberCase& c : cases) {
    const ParsedNumber<std::uint64_t> parsed = parse_unsigned<std::uint64_t>(c.text);
    EXPECT_EQ(parsed.value, c.value) << '"' << c.text << '"';
    if (!c.value) {
      EXPECT_EQ(parsed.error, c.error) << '"' << c.text << '"';
    }
  }
}

// For uint8_t the parser holds 25 before the last digit: (255 - 5) / 10 = 25 lets 255 through,
// (255 - 6) / 10 = 24 rejects 256.
TEST(ParseUnsigned, RangeFollowsTheTargetType) {
  EXPECT_EQ(parse_unsigned<std::uint8_t>("255").value, 255);
  EXPECT_EQ(parse_unsigned<std::uint8_t>("256").error, NumberError::too_large);
  EXPECT_EQ(parse_unsigned<std::uint32_t>("4294967295").value, 4294967295u);
  EXPECT_EQ(parse_unsigned<std::uint32_t>("4294967296").error, NumberError::too_large);
}

// Command line errors quote these texts, so rewording one changes what the user sees.
TEST(ParseUnsigned, ReasonTexts) {
  EXPECT_EQ(parse_unsigned<std::size_t>("").reason(), "cannot parse integer from empty string");
  EXPECT_EQ(parse_unsigned<std::size_t>("x").reason(), "invalid digit found in string");
  EXPECT_EQ(parse_unsigned<std::uint8_t>("1000").reason(), "number too large to fit in target type");
}

}  // namespace
}  // namespace runner
