#pragma once

#include <string_view>

#include "runner/console/terminal.h"

namespace golden_review {

/// What the commands print, on the runner's Terminal: coloured where colour is on, plain
/// otherwise. A failed write (a closed pipe) is not retried; the exit status still tells.
class ReviewOutput {
 public:
  ReviewOutput(runner::Terminal& terminal, bool colour) : terminal_(terminal), colour_(colour) {}

  void text(std::string_view bytes);
  void coloured(runner::Colour colour, std::string_view bytes);
  /// A unified diff, its removed lines red, inserted lines green and hunk heads cyan.
  void diff(std::string_view diff_text);

 private:
  runner::Terminal& terminal_;
  bool colour_;
};

/// Writes an error or a refusal to standard error, as bytes (no line-end translation).
void write_error(std::string_view text);

}  // namespace golden_review
