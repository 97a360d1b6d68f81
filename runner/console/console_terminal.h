#pragma once

#include <cstdint>

#include "runner/console/byte_sink.h"
#include "runner/console/terminal.h"

namespace runner {

/// Colours through the text attributes of the console that standard output belongs to.
class ConsoleAttributeTerminal final : public Terminal {
 public:
  explicit ConsoleAttributeTerminal(ByteSink& out);

  IoStatus write(std::string_view bytes) override { return out_.write(bytes); }
  IoStatus flush() override { return out_.flush(); }
  IoResult<bool> set_foreground(Colour colour) override;
  IoResult<bool> reset_attributes() override;

  /// Console attribute bits of a colour number (bit 1 blue, 2 green, 4 red, 8 intensity).
  static std::uint16_t attribute_bits(Colour colour);
  /// The colour number of a console attribute nibble.
  static Colour colour_of_nibble(std::uint16_t nibble);

 private:
  void apply();

  ByteSink& out_;
  Colour default_foreground_;
  Colour default_background_;
  Colour foreground_;
  Colour background_;
};

}  // namespace runner
