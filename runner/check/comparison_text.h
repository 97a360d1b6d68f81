#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace runner {

/// Bytes as a list of decimal numbers: "[104, 105, 10]"; "[]" when empty.
std::string byte_list(std::string_view bytes);

/// The text of a failed comparison of two values:
///   "assertion `left <op> right` failed[: message]\n  left: <left>\n right: <right>"
std::string comparison_failure_text(std::string_view op, std::optional<std::string_view> message,
                                    std::string_view left, std::string_view right);

}  // namespace runner
