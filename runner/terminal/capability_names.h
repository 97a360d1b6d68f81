#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace runner {

/// One capability of the compiled terminfo format, at its fixed position.
struct CapabilityName {
  std::string_view short_name;  ///< the capname of terminfo source, e.g. "setaf"
  std::string_view long_name;   ///< the variable name, e.g. "set_a_foreground"
  /// True when the description stores the capability under its long name, because this table
  /// gives it no short name of its own.
  bool keyed_by_long_name = false;

  std::string_view key() const { return keyed_by_long_name ? long_name : short_name; }
};

inline constexpr std::size_t boolean_capability_count = 44;
inline constexpr std::size_t number_capability_count = 39;
inline constexpr std::size_t string_capability_count = 414;

/// The predefined capabilities in the order a compiled description stores them.
extern const std::array<CapabilityName, boolean_capability_count> boolean_capabilities;
extern const std::array<CapabilityName, number_capability_count> number_capabilities;
extern const std::array<CapabilityName, string_capability_count> string_capabilities;

}  // namespace runner
