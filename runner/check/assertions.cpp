/*
 * Builds the failure texts of checks from the source text of their arguments, which operand_texts
 * splits into pieces. Where it yields no pieces, the whole argument text is shown instead.
 * condition_failed passes its text on to the given action; the other functions return theirs to
 * the caller.
 */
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
  // The message counts as a third piece, which keeps it out of the right operand.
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
                      std::optional<std::string_view> message, std::string_view values) {
  std::string text = assertion_failure_text(first_operand_text(arguments, message ? 2 : 1), message);
  if (!values.empty()) {
    text += "\n  values: ";
    text += values;
  }
  // A recording action returns, and the case then goes on after the check.
  on_failure(std::move(text), where);
}

std::string predicate_failure_text(std::string_view arguments, const std::vector<std::string>& values) {
  // One piece more than there are values, for the predicate itself. The indexing below relies on
  // getting that many or none.
  const std::vector<std::string_view> pieces = operand_texts(arguments, values.size() + 1);
  if (pieces.empty()) return assertion_failure_text(arguments, std::nullopt);
  std::string call(pieces[0]);
  call += '(';
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (i > 1) call += ", ";
    call += pieces[i];
  }
  call += ')';
  std::string text = assertion_failure_text(call, std::nullopt);
  // Piece 0 is the predicate, so value i belongs to piece i + 1: `is_even, n` with the value 3
  // adds the line "  n = 3".
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += "\n  ";
    text += pieces[i + 1];
    text += " = ";
    text += values[i];
  }
  return text;
}

}  // namespace runner::detail
