#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "runner/golden/placeholders.h"

namespace runner::golden {

// The syntax of one golden line. In a line, `[..]` stands for any run of characters and
// `[NAME]` for any spelling of a registered placeholder; `[[..]]` and `[[NAME]]` stand for the
// plain texts `[..]` and `[NAME]`. A line holding only `...` stands for any number of whole
// lines (pattern_match.h), and one holding backslashes and `...` for itself with one backslash
// fewer. Everything else stands for itself.

/// Whether a golden line (without its line feed) is the line `...`.
bool is_any_lines(std::string_view golden_line);

/// Whether a golden line surely stands for itself: it holds no `[` and does not end in `...`.
/// Such a line matches by comparing bytes, without a LinePattern.
bool is_plain_line(std::string_view golden_line);

/// What one golden line stands for, matched against actual lines in time linear in both (for
/// a line without `[NAME]`) and in memory linear in the golden line.
class LinePattern {
 public:
  LinePattern(std::string_view golden_line, const Placeholders& placeholders);
  // Pieces view the joined texts, which stay where they are when the pattern moves.
  LinePattern(const LinePattern&) = delete;
  LinePattern& operator=(const LinePattern&) = delete;
  LinePattern(LinePattern&&) = default;
  LinePattern& operator=(LinePattern&&) = default;
  ~LinePattern() = default;

  /// Whether the line is `...`, which stands for lines rather than for one line.
  bool any_lines() const { return any_lines_; }
  /// Whether it stands for exactly one text, `literal()`.
  bool is_literal() const { return segments_.size() == 1 && segments_[0].names == 0; }
  std::string_view literal() const { return segments_[0].literal; }

  /// Whether the actual line (without its line feed) is one the golden line stands for.
  bool matches(std::string_view actual_line) const;

 private:
  /// A piece of the line between two `[..]`: plain text or a placeholder.
  struct Piece {
    std::string_view text;
    const Placeholder* placeholder = nullptr;
  };
  struct Segment {
    std::vector<Piece> pieces;
    std::size_t names = 0;
    std::string_view literal;  ///< the whole segment when it holds no placeholder
  };

  // The places after `start` where the segment, matched from there, can end; sorted.
  std::vector<std::size_t> ends_from(const Segment& segment, std::string_view actual,
                                     std::size_t start) const;
  // The first place where the segment can end when it starts at `from` or later; npos if none.
  std::size_t earliest_end(const Segment& segment, std::string_view actual, std::size_t from) const;
  // Whether the segment can end exactly at the end of `actual`, starting at `from` or later.
  bool ends_line(const Segment& segment, std::string_view actual, std::size_t from) const;

  bool any_lines_ = false;
  std::vector<Segment> segments_;   ///< split at each `[..]`
  std::deque<std::string> joined_;  ///< plain text that escapes split in the golden line
};

/// Finds out whether a golden text uses a placeholder or an escape (`[..]`, a registered
/// `[NAME]`, `...` or an escaped `...`), fed in pieces of any size so that a file need not be
/// held whole. A text with none is compared byte for byte.
class PlaceholderScan {
 public:
  explicit PlaceholderScan(const Placeholders& placeholders);
  void feed(std::string_view piece);
  /// Whether the text fed so far, taken as the whole text, uses one.
  bool found();

 private:
  void look_for_tokens(std::string_view text);

  std::vector<std::string> tokens_;  ///< `[..]` and each `[NAME]`; escapes hold them too
  std::size_t longest_ = 0;
  std::string carry_;  ///< the end of what was fed, shorter than a token
  bool found_ = false;
  bool may_be_dots_ = true;  ///< the current line may still be `...` or an escaped one
  std::size_t dots_ = 0;     ///< dots in the current line so far
};

/// Writes actual lines as golden lines that stand for exactly them: what would read as a
/// placeholder or `...` escaped, and each spelling of a registered placeholder (longest first)
/// written as `[NAME]`. An update thus never widens what a golden file accepts.
class GoldenLineWriter {
 public:
  explicit GoldenLineWriter(const Placeholders& placeholders);
  /// Appends the golden form of one actual line (without its line feed).
  void append(std::string& out, std::string_view actual_line) const;

 private:
  struct Spelling {
    std::string_view text;
    std::string_view name;
  };
  const Placeholders& placeholders_;
  std::vector<Spelling> spellings_;    ///< longest first
  std::array<bool, 256> may_start_{};  ///< bytes where a spelling or a `[` may start
};

/// Whether `name` can name a placeholder: not empty, not `..`, and without `[`, `]` or a line
/// feed, so that `[NAME]` and `[[NAME]]` read one way only.
bool valid_placeholder_name(std::string_view name);

}  // namespace runner::golden
