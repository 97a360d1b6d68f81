#pragma once

// The escape sequence that stands for a console text attribute word on a terminal that has no
// console attribute API. Shared by the platform implementations; not part of the interface.

#include <cstdint>
#include <string>

namespace platform::detail {

inline constexpr std::uint16_t default_console_attribute = 0x07;

/// The default attribute (white on black) maps to a plain reset, since that is what the
/// terminal's own defaults stand for.
inline std::string ansi_sequence_for_attribute(std::uint16_t attribute) {
  if (attribute == default_console_attribute) return "\x1b[0m";
  // Console colour bits (1 blue, 2 green, 4 red) to the ANSI colour index.
  constexpr int ansi_index[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x0F;
  std::string sequence = "\x1b[0;";
  sequence += std::to_string((fg & 8 ? 90 : 30) + ansi_index[fg & 7]);
  sequence += ';';
  sequence += std::to_string((bg & 8 ? 100 : 40) + ansi_index[bg & 7]);
  sequence += 'm';
  return sequence;
}

}  // namespace platform::detail
