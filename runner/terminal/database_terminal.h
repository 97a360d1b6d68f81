#pragma once

#include <memory>

#include "runner/console/byte_sink.h"
#include "runner/console/terminal.h"
#include "runner/terminal/terminal_description.h"

namespace runner {

/// A terminal that writes the escape sequences of a terminal description.
class DatabaseTerminal final : public Terminal {
 public:
  DatabaseTerminal(TerminalDescription description, ByteSink& out);

  IoStatus write(std::string_view bytes) override { return out_.write(bytes); }
  IoStatus flush() override { return out_.flush(); }
  /// Bright colours beyond the description's count fall back to their normal counterparts.
  IoResult<bool> set_foreground(Colour colour) override;
  /// Writes the first of sgr0, sgr and op that the description has.
  IoResult<bool> reset_attributes() override;

  const TerminalDescription& description() const { return description_; }
  /// The colors number when the description can set both foreground and background, else 0.
  Colour colour_count() const { return colour_count_; }

 private:
  TerminalDescription description_;
  Colour colour_count_ = 0;
  ByteSink& out_;
};

/// A terminal driven by the compiled terminal description that the environment names (TERM),
/// or null when none can be loaded; every load failure is silent.
std::unique_ptr<Terminal> open_database_terminal(ByteSink& out);

}  // namespace runner
