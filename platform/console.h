#pragma once

#include <cstdint>
#include <optional>

namespace platform {

/// Whether standard output is a terminal (a console, or a terminal emulator's pipe).
bool stdout_is_terminal();

/// Whether standard input is a terminal that a person types into (a console, or a terminal
/// emulator's pipe).
bool stdin_is_terminal();

/// The text attribute word of the console that standard output belongs to (foreground in bits
/// 0-3, background in bits 4-7), when the platform has such a console.
std::optional<std::uint16_t> console_screen_attributes();

/// Sets the console text attribute of standard output. Where there is no console, a terminal
/// gets the equivalent escape sequence and anything else gets nothing. Fails silently.
void set_console_text_attribute(std::uint16_t attribute);

}  // namespace platform
