/*
 * Assembles the texts of failed comparisons from operands already turned into text. Both failure
 * builders start with first_line, then add either the two values or a line diff.
 */
#include "runner/check/comparison_text.h"

#include "runner/golden/line_diff.h"

namespace runner {

std::string byte_list(std::string_view bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ", ";
    // Going through unsigned char keeps bytes above 127 positive: where char is signed, 0xE9 is
    // -23 and would otherwise print as a huge unsigned number instead of 233.
    text += std::to_string(static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
  }
  text += ']';
  return text;
}

namespace {

std::string first_line(std::string_view op, std::optional<std::string_view> message) {
  std::string text = "assertion `left ";
  text += op;
  text += " right` failed";
  if (message) {
    text += ": ";
    text += *message;
  }
  return text;
}

}  // namespace

std::string comparison_failure_text(std::string_view op, std::optional<std::string_view> message,
                                    std::string_view left, std::string_view right) {
  std::string text = first_line(op, message);
  // The labels are padded so that both colons line up.
  text += "\n  left: ";
  text += left;
  text += "\n right: ";
  text += right;
  return text;
}

std::string text_comparison_failure_text(std::optional<std::string_view> message, std::string_view left,
                                         std::string_view right) {
  std::string text = first_line("==", message);
  text += '\n';
  text += golden::unified_diff(left, right, {"left", "right"});
  if (text.ends_with('\n')) text.pop_back();  // the report ends the message's last line
  return text;
}

// Starts with the line feed, so it can be appended directly to a finished failure text.
std::string difference_line(std::string_view difference) {
  std::string line = "\n  diff: ";
  line += difference;
  return line;
}

}  // namespace runner
