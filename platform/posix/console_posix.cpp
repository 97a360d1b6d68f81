// There is no console attribute API here: a terminal gets the SGR sequence that is equivalent to
// the attribute word. A terminal that calls itself dumb understands no escape sequence, so it
// gets nothing.

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/ansi_attribute.h"
#include "platform/console.h"
#include "platform/fd_io.h"

namespace platform {

bool stdout_is_terminal() { return isatty(stdout_fd) == 1; }

bool stdin_is_terminal() { return isatty(STDIN_FILENO) == 1; }

std::optional<std::uint16_t> console_screen_attributes() { return std::nullopt; }

void set_console_text_attribute(std::uint16_t attribute) {
  if (!stdout_is_terminal()) return;
  if (const char* term = std::getenv("TERM"); term != nullptr && std::string_view(term) == "dumb") return;
  (void)write_all(stdout_fd, detail::ansi_sequence_for_attribute(attribute));
}

}  // namespace platform
