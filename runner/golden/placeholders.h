#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/text/linear_regex.h"

namespace runner::golden {

/// A named value a golden text writes as `[NAME]`, with every spelling it may take in output.
/// A pattern placeholder has no spellings: `[NAME]` in a golden line stands for any text its
/// regular expression matches there (LinePattern), and updates write `[NAME]` for each match
/// (GoldenLineWriter); the matched text itself in a golden line stands for itself.
struct Placeholder {
  std::string name;                    ///< without the brackets
  std::vector<std::string> spellings;  ///< longest first, none empty; none for a pattern
  std::optional<text::LinearRegex> pattern = std::nullopt;
};
using Placeholders = std::vector<Placeholder>;

/// Registers `[NAME]` for the calling thread's case as standing for any text that `pattern`
/// matches (a later registration of the name replaces it).
void add_case_pattern(std::string name, text::LinearRegex pattern);

/// Whether any placeholder is a pattern.
bool has_patterns(const Placeholders& placeholders);

/// A text of one line that a pattern placeholder matched: [begin, end).
struct PatternMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
  const Placeholder* by = nullptr;
};

/// The texts the pattern placeholders match in one line (without its line feed), as updates
/// write them: at each place the match that starts first (of equal starts, the pattern
/// registered first), the search going on after it; an empty match names nothing.
std::vector<PatternMatch> pattern_matches(std::string_view line, const Placeholders& placeholders);

/// Every spelling a path may take in a tool's output: as given; with forward slashes; with
/// backslashes; each backslashed form with its backslashes doubled, as inside a JSON string;
/// without a `\\?\` prefix; and the forms of Wine's root drive (`Z:\tmp\x` for `/tmp/x` and
/// back) with both cases of the drive letter. Longest first, each once.
std::vector<std::string> path_spellings(std::string_view path);

/// Registers a placeholder for the case running on the calling thread; a later registration of
/// the same name replaces it. Spellings that are empty are dropped.
void add_case_placeholder(std::string name, std::vector<std::string> spellings);

/// The placeholders the calling thread's case registered.
const Placeholders& case_placeholders();

/// Forgets the calling thread's placeholders; the runner calls it as each case starts.
void clear_case_placeholders();

/// The golden text that stands for exactly `text`: every spelling of a placeholder written as
/// `[NAME]`, longest spellings first, and whatever would read as a placeholder escaped
/// (write_golden_text in pattern_match.h).
std::string restore_placeholders(std::string_view text, const Placeholders& placeholders);

}  // namespace runner::golden
