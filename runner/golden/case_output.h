#pragma once

#include <string_view>

namespace runner::golden {

/// Writes text into the calling case's output (its capture when capture is on), in one piece.
void write_to_case_output(std::string_view text);

}  // namespace runner::golden
