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

std::string_view first_operand_text(std::string_view arguments, std::size_t count) {
  const std::vector<std::string_view> pieces = operand_texts(arguments, count);
  return pieces.empty() ? arguments : pieces.front();
}

std::string comparison_expression(std::string_view op, std::string_view arguments, bool has_message) {
  const std::vector<std::string_view> pieces = operand_texts(arguments, has_message ? 3 : 2);
  if (pieces.empty()) return std::string(arguments);
  std::string expression(pieces[0]);
  expression += ' ';
  expression += op;
  expression += ' ';
  expression += pieces[1];
  return expression;
}

std::string assertion_failure_text(std::string_view condition, std::optional<std::string_view> message) {
  return "assertion failed: " + described_check(condition, message);
}

void condition_failed(FailureAction on_failure, std::string_view arguments, SourceLocation where,
                      std::optional<std::string_view> message) {
  on_failure(assertion_failure_text(first_operand_text(arguments, message ? 2 : 1), message), where);
}

}  // namespace runner::detail
