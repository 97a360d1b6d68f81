#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace runner {

/// Column where descriptions start, and the most bytes one description line may hold.
inline constexpr std::size_t help_description_column = 24;
inline constexpr std::size_t help_description_width = 54;

/// The words that separate at white space, as Unicode defines it, in UTF-8 text.
std::vector<std::string_view> split_words(std::string_view text);

/// A stored description as help lines: trimmed, split at its line breaks, each line's words
/// placed greedily into lines of at most help_description_width bytes (a longer word stands
/// alone). Stored lines without words give nothing.
std::vector<std::string> wrap_description(std::string_view description);

/// The whole help text, ending with a line end.
std::string render_help(std::string_view program_name);

}  // namespace runner
