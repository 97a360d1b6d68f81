#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace re2 {
class RE2;
}

namespace runner::text {

// A regular expression matched in time linear in the text, never by backtracking: a pattern
// read from a case file or a check runs on lines of any length without hanging a run or
// overflowing its stack. The syntax is RE2's (Perl-like, no backreferences or lookaround).
// A text of valid UTF-8 is matched character by character; one with invalid bytes (a tool may
// print any) byte by byte, so that `.` still matches every byte of it.
// Copies share the compiled programs, which are immutable and safe to use from many threads.
class LinearRegex {
 public:
  // The compiled pattern, or why it is not one (the engine's own words).
  static std::variant<LinearRegex, std::string> compile(std::string_view pattern);

  // True when the pattern matches all of `text`.
  bool matches_whole(std::string_view text) const;

  // The first match that starts at or after `from`, as [begin, end) offsets into `text`.
  std::optional<std::pair<std::size_t, std::size_t>> find(std::string_view text,
                                                          std::size_t from = 0) const;

  const std::string& pattern() const { return pattern_; }

 private:
  struct Programs;
  LinearRegex(std::string pattern, std::shared_ptr<const Programs> programs);
  const re2::RE2& program_for(std::string_view text) const;

  std::string pattern_;
  std::shared_ptr<const Programs> programs_;
};

}  // namespace runner::text
