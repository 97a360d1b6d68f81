#include "runner/check/operand_text.h"

#include <cctype>

namespace runner::detail {
namespace {

bool is_word_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// Whether the quote at `at` separates digits (1'000) rather than opening a character literal.
bool is_digit_separator(std::string_view text, std::size_t at) {
  std::size_t start = at;
  while (start > 0 && is_word_character(text[start - 1])) --start;
  return start < at && std::isdigit(static_cast<unsigned char>(text[start]));
}

// Where the literal opened by the quote at `at` ends (the index after its closing quote).
std::size_t after_literal(std::string_view text, std::size_t at) {
  const char quote = text[at];
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == quote) return i + 1;
  }
  return text.size();
}

// Whether '<' or '>' at `at` belongs to an operator (<<, <=, ->, >=, >>) rather than brackets.
bool is_operator_angle(std::string_view text, std::size_t at) {
  const char before = at > 0 ? text[at - 1] : ' ';
  const char after = at + 1 < text.size() ? text[at + 1] : ' ';
  if (text[at] == '<') return after == '<' || after == '=' || before == '<';
  return before == '-' || after == '=' || after == '>' || before == '>';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> split(std::string_view text, bool angles_nest) {
  std::vector<std::string_view> pieces;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"' || (c == '\'' && !is_digit_separator(text, i))) {
      i = after_literal(text, i);
      continue;
    }
    if (c == '(' || c == '[' || c == '{' || (angles_nest && c == '<' && !is_operator_angle(text, i))) ++depth;
    else if (c == ')' || c == ']' || c == '}' || (angles_nest && c == '>' && !is_operator_angle(text, i))) --depth;
    else if (c == ',' && depth == 0) {
      pieces.push_back(trimmed(text.substr(start, i - start)));
      start = i + 1;
    }
    ++i;
  }
  pieces.push_back(trimmed(text.substr(start)));
  return pieces;
}

}  // namespace

std::vector<std::string_view> operand_texts(std::string_view arguments, std::size_t count) {
  // A comma between template arguments cannot be told from one between two comparisons
  // (a < b, c > d) by its text alone; the number of arguments the compiler saw decides.
  for (const bool angles_nest : {false, true}) {
    std::vector<std::string_view> pieces = split(arguments, angles_nest);
    if (pieces.size() == count) return pieces;
  }
  return {};
}

}  // namespace runner::detail
