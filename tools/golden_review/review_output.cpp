/*
 * Prints what the commands show through the runner's terminal, flushing after each piece, and
 * sends error text straight to the standard error descriptor.
 */
#include "tools/golden_review/review_output.h"

#include "platform/fd_io.h"

namespace golden_review {

void ReviewOutput::text(std::string_view bytes) {
  (void)terminal_.write(bytes);
  (void)terminal_.flush();
}

void ReviewOutput::coloured(runner::Colour colour, std::string_view bytes) {
  // If the colour cannot be set, the bytes still go out plain and the reset is skipped.
  const bool applied = colour_ && terminal_.set_foreground(colour).ok();
  (void)terminal_.write(bytes);
  if (applied) (void)terminal_.reset_attributes();
  (void)terminal_.flush();
}

void ReviewOutput::diff(std::string_view diff_text) {
  // Until the first `@@` the lines are file labels; their `---` and `+++` would otherwise be
  // coloured as removed and inserted lines.
  bool in_labels = true;
  while (!diff_text.empty()) {
    const std::size_t end = diff_text.find('\n');
    // Keeps the line feed with its line; a last line without one takes all that remains.
    const std::string_view line = diff_text.substr(0, end == std::string_view::npos ? diff_text.size() : end + 1);
    diff_text.remove_prefix(line.size());
    if (line.starts_with("@@")) in_labels = false;
    if (in_labels || line.starts_with("\\"))
      text(line);
    else if (line.starts_with("@@"))
      coloured(runner::colour::cyan, line);
    else if (line.starts_with("-"))
      coloured(runner::colour::red, line);
    else if (line.starts_with("+"))
      coloured(runner::colour::green, line);
    else
      text(line);
  }
}

void write_error(std::string_view text) { (void)platform::write_all(platform::stderr_fd, text); }

}  // namespace golden_review
