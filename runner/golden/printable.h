#pragma once

#include <string>
#include <string_view>

namespace runner::golden {

/// The bytes as text a terminal shows unambiguously: printable UTF-8 stays as it is; a backslash
/// becomes "\\", tab, carriage return and line feed "\t", "\r", "\n", other control characters
/// and bytes that are not valid UTF-8 "\xNN", and invisible separators and controls (U+0080
/// to U+009F, U+2028, U+2029, U+FEFF, and the bidirectional controls U+061C, U+200E, U+200F,
/// U+202A to U+202E and U+2066 to U+2069) "\u{NNNN}".
std::string printable(std::string_view bytes);

/// The same escaping for text shown as lines (a tool's standard error): line feeds, tabs and
/// backslashes stay as they are, so that text without control characters reads exactly as
/// written; everything else that could drive a terminal is escaped as by `printable`.
std::string printable_text(std::string_view bytes);

/// The bytes escaped as by `printable`, with `quote` escaped as well ("\"" or "\'"), between
/// two `quote`s: how a check shows a string or a character value.
std::string printable_quoted(std::string_view bytes, char quote);

}  // namespace runner::golden
