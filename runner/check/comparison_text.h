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

/// The text of a failed `==` of two texts that hold line feeds: the first line of
/// comparison_failure_text, then a line diff from left to right as a golden file mismatch shows
/// one ("--- left", "+++ right", hunks of escaped lines).
std::string text_comparison_failure_text(std::optional<std::string_view> message, std::string_view left,
                                         std::string_view right);

/// "\n  diff: <difference>", the line a failed `==` of floating-point values ends with.
std::string difference_line(std::string_view difference);

}  // namespace runner
