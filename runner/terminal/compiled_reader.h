#pragma once

#include <istream>
#include <string_view>

#include "runner/terminal/terminal_description.h"
#include "runner/terminal/text_result.h"

namespace runner {

/// Reads a description in the compiled terminfo format (16-bit or 32-bit numbers) from the
/// stream's current position. Reads nothing past the string table, so extended capabilities
/// are ignored. A malformed or truncated stream gives an error text, never a partial description.
TextResult<TerminalDescription> read_compiled_description(std::istream& in);

/// The same over bytes already in memory.
TextResult<TerminalDescription> read_compiled_description(std::string_view bytes);

}  // namespace runner
