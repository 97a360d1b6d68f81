#pragma once

#include <cstddef>
#include <string_view>

namespace runner::golden {

/// Where `needle` first occurs in `text` at or after `from`; npos when it does not. Linear in
/// the two lengths whatever the bytes (two-way search), with constant extra memory, so a long
/// golden line searched for in a longer output line never costs their product.
std::size_t find_text(std::string_view text, std::string_view needle, std::size_t from = 0);

}  // namespace runner::golden
