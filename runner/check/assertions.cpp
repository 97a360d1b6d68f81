#include "runner/check/assertions.h"

namespace runner::detail {

std::string described_check(std::string_view expression, std::optional<std::string_view> message) {
  std::string text(expression);
  if (message) {
    text += ": ";
    text += *message;
  }
  return text;
}

void assertion_failed(std::string_view condition, std::optional<std::string_view> message,
                      SourceLocation where) {
  fail("assertion failed: " + described_check(condition, message), where);
}

void comparison_failed(std::string_view op, std::string_view expression,
                       std::optional<std::string_view> message, std::string_view left, std::string_view right,
                       SourceLocation where) {
  fail(comparison_failure_text(op, described_check(expression, message), left, right), where);
}

}  // namespace runner::detail
