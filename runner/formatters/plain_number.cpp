#include "runner/formatters/plain_number.h"

#include <array>
#include <charconv>
#include <chrono>

namespace runner {

std::string plain_decimal(double value) {
  // Fixed notation of the largest double has 309 integral digits and of the smallest
  // subnormal 1074 fractional digits (of which to_chars prints only what round-trips, so at
  // most about 330 characters); a sign fits too.
  std::array<char, 1100> text;
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  return std::string(text.data(), result.ptr);
}

double duration_seconds(Duration duration) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto rest = duration - whole;
  return static_cast<double>(whole.count()) + static_cast<double>(rest.count()) / 1e9;
}

}  // namespace runner
