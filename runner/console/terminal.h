#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "runner/console/byte_sink.h"
#include "runner/run/io_result.h"

namespace runner {

/// Colour numbers in the order of the terminfo setaf capability.
using Colour = std::uint32_t;
namespace colour {
inline constexpr Colour black = 0;
inline constexpr Colour red = 1;
inline constexpr Colour green = 2;
inline constexpr Colour yellow = 3;
inline constexpr Colour blue = 4;
inline constexpr Colour magenta = 5;
inline constexpr Colour cyan = 6;
inline constexpr Colour white = 7;
}  // namespace colour

/// The output stream of every report: bytes to standard output plus two attribute operations.
class Terminal {
 public:
  virtual ~Terminal() = default;
  virtual IoStatus write(std::string_view bytes) = 0;
  virtual IoStatus flush() = 0;
  /// True when the colour was applied.
  virtual IoResult<bool> set_foreground(Colour colour) = 0;
  virtual IoResult<bool> reset_attributes() = 0;
};

/// The terminal for standard output: the description-driven kind when a terminal description
/// can be loaded from the environment and TERM is not dumb, else the console kind. Always
/// yields one.
std::unique_ptr<Terminal> open_stdout_terminal();

}  // namespace runner
