#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace runner::detail {

/// The source texts of a check's `count` arguments, from the text of them all as the
/// preprocessor wrote it ("std::vector<int>{1, 2}, v, \"why\""): split at the commas that
/// separate arguments, not those inside brackets, braces, parentheses, template arguments or
/// literals, each piece trimmed. Empty when the text cannot be split into `count` pieces.
std::vector<std::string_view> operand_texts(std::string_view arguments, std::size_t count);

}  // namespace runner::detail
