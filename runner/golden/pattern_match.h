#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/golden/placeholders.h"
#include "runner/golden/text_source.h"

namespace runner::golden {

// Golden text against actual text, line by line. The syntax of one line is in line_pattern.h;
// a golden line holding only `...` stands for any number of whole actual lines.

/// Whether a golden text uses a placeholder or an escape (line_pattern.h). A text that uses
/// none is compared byte for byte.
bool uses_placeholders(std::string_view golden, const Placeholders& placeholders);
bool uses_placeholders(const TextSource& golden, const Placeholders& placeholders);

/// Whether one golden line (without its line feed) matches one actual line.
bool line_matches(std::string_view golden_line, std::string_view actual_line, const Placeholders& placeholders);

/// Whether the actual text matches the golden text line by line, a golden line holding only
/// `...` standing for any number of whole lines. A line feed must end a line in both or
/// neither. Memory stays linear in the golden text's runs of lines between `...` lines; time is
/// linear in the two texts except where such a run holds placeholders, which is tried at each
/// actual line its first lines match.
bool text_matches(std::string_view golden, std::string_view actual, const Placeholders& placeholders);

/// Whole lines of the golden or the actual text, in the order that aligns them.
struct AlignedPiece {
  std::string_view text;
  bool from_golden = false;  ///< golden lines kept, else actual lines no golden line stands for
};

/// The golden and actual texts aligned line by line, fewest changed lines first: every golden
/// line that matches the actual line it is paired with (and every `...` line that stands for
/// actual lines) is kept, and every other actual line is itself. Golden lines no actual line
/// stands for are left out. What this makes of a golden text always matches the actual text.
std::vector<AlignedPiece> align_lines(std::string_view golden, std::string_view actual,
                                      const Placeholders& placeholders);

/// The aligned texts as one: a diff from the golden text to it shows only what differs.
TextPieces shown_text_of(const std::vector<AlignedPiece>& pieces);

/// Receives a text piece by piece.
using TextSink = std::function<void(std::string_view)>;

/// Writes what update mode makes of the golden text: the golden pieces as they are, the actual
/// ones as golden lines that stand for exactly them (GoldenLineWriter).
void write_updated(const std::vector<AlignedPiece>& pieces, const Placeholders& placeholders,
                   const TextSink& sink);

/// Writes the golden text that stands for exactly the actual text.
void write_golden_text(std::string_view actual, const Placeholders& placeholders, const TextSink& sink);

/// The aligned texts whole: what a diff shows (`shown_text_of`) and what update mode writes
/// (`write_updated`).
struct MatchedTexts {
  std::string shown;
  std::string updated;
};
MatchedTexts align_texts(std::string_view golden, std::string_view actual, const Placeholders& placeholders);

/// The text with every CR LF read as LF.
std::string crlf_as_lf(std::string_view text);

}  // namespace runner::golden
