// There is no console attribute API here: a terminal gets the SGR sequence that is equivalent to
// the attribute word, and the default attribute (white on black) maps to a plain reset, since
// that is what the terminal's own defaults stand for. A terminal that calls itself dumb
// understands no escape sequence, so it gets nothing.

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/fd_io.h"

namespace platform {
namespace {

constexpr std::uint16_t default_attribute = 0x07;

// Console colour bits (1 blue, 2 green, 4 red) to the ANSI colour index.
constexpr int ansi_index[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

bool stdout_is_terminal() { return isatty(stdout_fd) == 1; }

std::optional<std::uint16_t> console_screen_attributes() { return std::nullopt; }

void set_console_text_attribute(std::uint16_t attribute) {
  if (!stdout_is_terminal()) return;
  if (const char* term = std::getenv("TERM"); term != nullptr && std::string_view(term) == "dumb") return;
  if (attribute == default_attribute) {
    (void)write_all(stdout_fd, "\x1b[0m");
    return;
  }
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x0F;
  std::string sequence = "\x1b[0;";
  sequence += std::to_string((fg & 8 ? 90 : 30) + ansi_index[fg & 7]);
  sequence += ';';
  sequence += std::to_string((bg & 8 ? 100 : 40) + ansi_index[bg & 7]);
  sequence += 'm';
  (void)write_all(stdout_fd, sequence);
}

}  // namespace platform
