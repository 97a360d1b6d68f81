#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runner/terminal/text_result.h"

namespace runner {

/// The variables a parameterised capability can set and read: %PA..%PZ (static) and
/// %Pa..%Pz (dynamic). All start at 0.
struct CapabilityVariables {
  std::array<std::int32_t, 26> static_variables{};
  std::array<std::int32_t, 26> dynamic_variables{};
};

/// Parameters %p1..%p9; beyond that a capability cannot name them.
inline constexpr std::size_t max_capability_parameters = 9;

/// Expands a parameterised capability string. Missing parameters are 0 and parameters past the
/// ninth are ignored. On error the partial output is dropped and the text says what went wrong.
TextResult<std::string> expand_capability(std::string_view capability,
                                          std::span<const std::int32_t> parameters,
                                          CapabilityVariables& variables);

/// The printf-like conversions of %d, %o, %x, %X and %s.
enum class Conversion : char { decimal = 'd', octal = 'o', hex = 'x', upper_hex = 'X', string = 's' };

struct FormatFlags {
  bool alternate = false;  ///< '#'
  bool left = false;       ///< '-'
  bool sign = false;       ///< '+'
  bool space = false;      ///< ' '
  std::uint32_t width = 0;
  std::uint32_t precision = 0;
};

/// Widths and precisions above this are refused, so that a hostile capability cannot ask for
/// gigabytes of padding.
inline constexpr std::uint32_t max_format_padding = 65535;

TextResult<std::string> format_number(std::int32_t value, Conversion conversion, const FormatFlags& flags);

}  // namespace runner
