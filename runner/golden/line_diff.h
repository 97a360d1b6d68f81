#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runner/golden/text_source.h"

namespace runner::golden {

/// The lines of a text, each with its line feed; the last one lacks it when the text does not
/// end in one. An empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

/// One step of an edit script that turns the lines `before` into the lines `after`.
struct LineEdit {
  enum class Kind { keep, remove, insert };
  Kind kind;
  std::size_t before = 0;  ///< index into `before` (keep, remove)
  std::size_t after = 0;   ///< index into `after` (keep, insert)
  friend bool operator==(const LineEdit&, const LineEdit&) = default;
};

/// An edit script from `before` to `after`, shortest (Myers) while it needs at most
/// `max_changes` removed and inserted lines; past that, the lines between the common beginning
/// and end are all removed and then inserted. Lines compare as bytes, line feed included.
std::vector<LineEdit> diff_lines(const std::vector<std::string_view>& before,
                                 const std::vector<std::string_view>& after, std::size_t max_changes = 1000);

struct UnifiedDiffOptions {
  std::string before_label;     ///< the text after "--- "
  std::string after_label;      ///< the text after "+++ "
  std::size_t context = 3;      ///< unchanged lines shown around each change
  std::size_t max_lines = 300;  ///< lines shown after the two label lines; the rest is counted
  /// Bytes of one line shown at most; a longer line keeps its start and end.
  std::size_t max_line_bytes = 4096;
  /// Lines of each text compared at most, from the first difference on.
  std::size_t window_lines = 10000;
  /// Bytes of each text held at most, from the first difference on (a line longer than
  /// `max_line_bytes` counts as its two ends).
  std::size_t window_bytes = std::size_t{8} << 20;
};

/// A unified diff from `before` to `after`: the labels, then hunks ("@@ -a,b +c,d @@") of
/// context (" "), removed ("-") and inserted ("+") lines shown with `printable`, and "\ No
/// newline at end of file" after a last line without one; a line longer than `max_line_bytes`
/// keeps its start and end around the number of bytes left out. Past `max_lines`, one line says
/// how many lines were left out. Empty when the texts are equal.
///
/// Only a window of the texts is held: the lines from the first to the last that differ, with
/// their context. Where one text differs over more than `window_lines` lines (or
/// `window_bytes`), the diff covers that much from the first difference and a last line says
/// that the rest was not compared; within the window it is the diff of the whole texts.
std::string unified_diff(std::string_view before, std::string_view after, const UnifiedDiffOptions& options);
std::string unified_diff(const TextSource& before, const TextSource& after,
                         const UnifiedDiffOptions& options);

}  // namespace runner::golden
