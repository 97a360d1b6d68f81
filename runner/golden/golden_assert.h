#pragma once

// The golden-file check of any suite built with runner_add_suite(... GOLDEN_DIR <dir>):
//
//   runner::golden_path_placeholder("HOME", home);   // [HOME] in the golden file
//   RUNNER_ASSERT_GOLDEN("where.txt", output);        // compares with <dir>/where.txt

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "runner/run/source_location.h"

namespace runner {

struct GoldenOptions {
  /// Read CR LF as LF in both texts; unset: the suite's choice (GOLDEN_CRLF_AS_LF).
  std::optional<bool> crlf_as_lf;
};

/// Compares text with the golden file `<golden dir>/<file>`. The golden text may use
/// placeholders (`[..]`, a `...` line, registered `[NAME]`) and their escapes (`[[..]]`,
/// `[[NAME]]`, `\...`), except in a file whose name ends in `.bin`, which is compared byte for
/// byte. On a mismatch the case's output gets a diff from the golden file (named relative to the
/// suite's project) to the text, and the case fails. With GOLDEN_UPDATE set the file is made to
/// match instead: lines that still match are kept, and changed lines are written with the
/// registered placeholders put back and whatever would read as a placeholder escaped. Without
/// GOLDEN_CRLF_AS_LF a golden file is compared and shown a window at a time, never held beside
/// the text unless it uses placeholders.
void assert_golden(std::string_view file, std::string_view text, GoldenOptions options = {},
                   SourceLocation where = SourceLocation::current());

/// The same check, recording a mismatch (or a missing golden file) with runner::record_failure
/// so that the case goes on; a golden file that cannot be read still ends the case.
void expect_golden(std::string_view file, std::string_view text, GoldenOptions options = {},
                   SourceLocation where = SourceLocation::current());

/// Compares bytes with the golden file, byte for byte; no placeholders, no line-end reading.
void assert_golden(std::string_view file, std::span<const std::byte> bytes,
                   SourceLocation where = SourceLocation::current());
void assert_golden(std::string_view file, std::span<const unsigned char> bytes,
                   SourceLocation where = SourceLocation::current());

/// Registers `[NAME]` for the calling thread's case, standing for `value` exactly. A name that
/// is empty, `..`, or holds `[`, `]` or a line feed fails the case.
void golden_placeholder(std::string_view name, std::string_view value,
                        SourceLocation where = SourceLocation::current());

/// Registers `[NAME]` for the calling thread's case, standing for any text that the regular
/// expression `pattern` matches (RE2's syntax, matched in time linear in the line). Before a
/// text check, each such text of the actual text reads as `[NAME]`, so that a golden line
/// holding `[NAME]` accepts any time or id there, and an update writes `[NAME]` in its place.
/// An invalid name or expression fails the case, naming the engine's reason.
void golden_pattern(std::string_view name, std::string_view pattern,
                    SourceLocation where = SourceLocation::current());

/// Registers `[NAME]` for the calling thread's case, standing for the path in every spelling
/// a tool may print: native, forward slashes, backslashes doubled as in JSON strings, and
/// Wine's root-drive forms.
void golden_path_placeholder(std::string_view name, std::string_view path,
                             SourceLocation where = SourceLocation::current());

}  // namespace runner

/// Compares `actual` (text or bytes) with a golden file of the suite; see runner::assert_golden.
#define RUNNER_ASSERT_GOLDEN(file, ...) ::runner::assert_golden(file, __VA_ARGS__)
/// The same for text, the case going on after a mismatch; see runner::expect_golden.
#define RUNNER_EXPECT_GOLDEN(file, ...) ::runner::expect_golden(file, __VA_ARGS__)
