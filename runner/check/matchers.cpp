/*
 * Holds the non-template half of the matchers: the wording of descriptions and failures, and the
 * run of a compiled regular expression. The descriptions built here end up on the matcher line of
 * match_failure_text.
 */
#include "runner/check/matchers.h"

namespace runner::detail {

// The separator goes before each item except the first, so a single description gives "not (is
// even)" without a comma.
std::string described_list(std::string_view name, std::initializer_list<std::string> descriptions) {
  std::string text(name);
  text += " (";
  bool first = true;
  for (const std::string& description : descriptions) {
    if (!first) text += ", ";
    first = false;
    text += description;
  }
  text += ')';
  return text;
}

std::string TextMatcher::describe() const {
  switch (position_) {
    case TextPosition::anywhere: return described_with("contains", text_);
    case TextPosition::start: return described_with("starts with", text_);
    case TextPosition::end: return described_with("ends with", text_);
  }
  // Reached only if position_ holds none of the three enumerators.
  return {};
}

RegexMatcher::RegexMatcher(std::string_view pattern)
    : pattern_(pattern), compiled_(text::LinearRegex::compile(pattern)) {}

// After a failed compile the variant holds the error string, get_if yields null, and the text is
// rejected without running a pattern.
bool RegexMatcher::matches_text(std::string_view text) const {
  const auto* regex = std::get_if<text::LinearRegex>(&compiled_);
  return regex != nullptr && regex->matches_whole(text);
}

std::string RegexMatcher::describe() const {
  std::string text = described_with("matches regex", pattern_);
  if (const auto* error = std::get_if<std::string>(&compiled_)) {
    text += " (which is no regular expression: ";
    text += *error;
    text += ')';
  }
  return text;
}

// The labels are padded so that their colons line up; an explanation brings its own indentation,
// as in "    diff: 10".
std::string match_failure_text(std::string_view expression, std::optional<std::string_view> message,
                               std::string_view value, std::string_view description,
                               std::string_view explanation) {
  std::string text = "assertion `value matches` failed: ";
  text += described_check(expression, message);
  text += "\n   value: ";
  text += value;
  text += "\n matcher: ";
  text += description;
  if (!explanation.empty()) {
    text += '\n';
    text += explanation;
  }
  return text;
}

}  // namespace runner::detail
