#pragma once

#include <concepts>
#include <limits>
#include <optional>
#include <string_view>

namespace runner {

/// Why a decimal number could not be read.
enum class NumberError { empty, invalid_digit, too_large };

/// The reason text that error messages quote.
constexpr std::string_view number_error_text(NumberError error) {
  switch (error) {
    case NumberError::empty: return "cannot parse integer from empty string";
    case NumberError::invalid_digit: return "invalid digit found in string";
    case NumberError::too_large: return "number too large to fit in target type";
  }
  return {};
}

/// A number read from the command line or the environment, or why it could not be.
template <std::unsigned_integral T>
struct ParsedNumber {
  std::optional<T> value;
  NumberError error = NumberError::empty;  ///< meaningful only when value is absent

  explicit operator bool() const { return value.has_value(); }
  std::string_view reason() const { return number_error_text(error); }
};

/// Reads an optional single "+" and one or more ASCII digits, nothing else, into T. Characters
/// are read from the left and the first problem found is the one reported, so "99…9x" that
/// overflows before the "x" is too large.
template <std::unsigned_integral T>
constexpr ParsedNumber<T> parse_unsigned(std::string_view text) {
  if (text.empty()) return {std::nullopt, NumberError::empty};
  if (text.front() == '+') text.remove_prefix(1);
  // A lone sign has no digits; it counts as a bad character, not as empty text.
  if (text.empty()) return {std::nullopt, NumberError::invalid_digit};
  constexpr T max = std::numeric_limits<T>::max();
  T value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return {std::nullopt, NumberError::invalid_digit};
    const T digit = static_cast<T>(c - '0');
    if (value > (max - digit) / 10) return {std::nullopt, NumberError::too_large};
    value = static_cast<T>(value * 10 + digit);
  }
  return {value, NumberError::empty};
}

}  // namespace runner
