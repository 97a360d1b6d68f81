#pragma once

#include <string>
#include <string_view>

namespace golden {

/// The bytes as text a terminal shows unambiguously: printable UTF-8 stays as it is; a backslash
/// becomes "\\", tab, carriage return and line feed "\t", "\r", "\n", other control characters
/// and bytes that are not valid UTF-8 "\xNN", and invisible separators (U+0080 to U+009F,
/// U+2028, U+2029, U+FEFF) "\u{NNNN}".
std::string printable(std::string_view bytes);

}  // namespace golden
