/*
 * Provides the terminal for standard output and a fallback that colours text through console
 * attributes. StdoutTerminal prefers a terminal from the description database and forwards calls
 * to whichever kind it got. The fallback remembers the colours found at construction, keeps the
 * current pair, and sends both to the console on every change.
 */
#include "runner/console/console_terminal.h"

#include "platform/console.h"
#include "platform/fd_io.h"
#include "runner/terminal/database_terminal.h"

namespace runner {
namespace {

// Between setaf order (red = 1) and console bit order (red = 4) the same swap of red and blue
// works both ways.
constexpr std::uint16_t swap_red_blue[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

// An attribute value of 0x07 splits into foreground 7 and background 0, the same pair assumed when
// the console reports none.
ConsoleAttributeTerminal::ConsoleAttributeTerminal(ByteSink& out) : out_(out) {
  if (const auto attributes = platform::console_screen_attributes()) {
    default_foreground_ = colour_of_nibble(*attributes & 0x0F);
    default_background_ = colour_of_nibble((*attributes >> 4) & 0x0F);
  } else {
    default_foreground_ = colour::white;
    default_background_ = colour::black;
  }
  foreground_ = default_foreground_;
  background_ = default_background_;
}

// Colour 9 is 1 plus the bright bit: 1 becomes 4, and adding 8 gives 12.
std::uint16_t ConsoleAttributeTerminal::attribute_bits(Colour colour) {
  return static_cast<std::uint16_t>(swap_red_blue[colour % 8] + (colour >= 8 ? 8 : 0));
}

Colour ConsoleAttributeTerminal::colour_of_nibble(std::uint16_t nibble) {
  return swap_red_blue[nibble & 7] + (nibble & 8);
}

IoResult<bool> ConsoleAttributeTerminal::set_foreground(Colour colour) {
  foreground_ = colour;
  apply();
  return true;
}

IoResult<bool> ConsoleAttributeTerminal::reset_attributes() {
  foreground_ = default_foreground_;
  background_ = default_background_;
  apply();
  return true;
}

// Flushes first, so that text already written is shown in the old colours before the attributes
// change.
void ConsoleAttributeTerminal::apply() {
  (void)out_.flush();
  platform::set_console_text_attribute(
      static_cast<std::uint16_t>(attribute_bits(foreground_) | attribute_bits(background_) << 4));
}

namespace {

/// Standard output, owned together with the terminal kind that writes to it.
class StdoutTerminal final : public Terminal {
 public:
  StdoutTerminal() {
    inner_ = open_database_terminal(sink_);
    if (!inner_) inner_ = std::make_unique<ConsoleAttributeTerminal>(sink_);
  }
  IoStatus write(std::string_view bytes) override { return inner_->write(bytes); }
  IoStatus flush() override { return inner_->flush(); }
  IoResult<bool> set_foreground(Colour colour) override { return inner_->set_foreground(colour); }
  IoResult<bool> reset_attributes() override { return inner_->reset_attributes(); }

 private:
  // Must stay declared before inner_, which refers to it: members are built in this order and
  // destroyed in reverse.
  FdSink sink_{platform::stdout_fd};
  std::unique_ptr<Terminal> inner_;
};

}  // namespace

std::unique_ptr<Terminal> open_stdout_terminal() { return std::make_unique<StdoutTerminal>(); }

}  // namespace runner
