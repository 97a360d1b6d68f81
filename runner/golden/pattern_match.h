#pragma once

#include <string>
#include <string_view>

#include "runner/golden/placeholders.h"

namespace golden {

/// Whether a golden text uses a placeholder: `[..]`, a line holding only `...`, or `[NAME]` of
/// a registered placeholder. A text that uses none is compared byte for byte.
bool uses_placeholders(std::string_view golden, const Placeholders& placeholders);

/// Whether one golden line (without its line feed) matches one actual line: `[..]` stands for
/// any run of characters, `[NAME]` for any spelling of that placeholder, the rest for itself.
bool line_matches(std::string_view golden_line, std::string_view actual_line, const Placeholders& placeholders);

/// Whether the actual text matches the golden text line by line, a golden line holding only
/// `...` standing for any number of whole lines. A line feed must end a line in both or neither.
bool text_matches(std::string_view golden, std::string_view actual, const Placeholders& placeholders);

/// The golden and actual texts aligned line by line, fewest changed lines first.
struct MatchedTexts {
  /// The actual text as the golden file shows it: a line that matches is its golden line, the
  /// lines a `...` stands for are that line, and every other actual line is itself. A diff
  /// from the golden text to it shows only what differs.
  std::string shown;
  /// What update mode writes: `shown` with the registered placeholders put back into the lines
  /// that changed.
  std::string updated;
};
MatchedTexts align_texts(std::string_view golden, std::string_view actual, const Placeholders& placeholders);

/// The text with every CR LF read as LF.
std::string crlf_as_lf(std::string_view text);

}  // namespace golden
