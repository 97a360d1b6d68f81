#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "runner/run/source_location.h"

namespace golden {

/// Why a text is not a 32-bit decimal integer.
enum class IntParseError { empty, invalid_digit, positive_overflow, negative_overflow };

/// The parse error's diagnostic form, naming its kind: "integer parse error (kind: empty)".
std::string describe(IntParseError error);

/// `text` without leading and trailing Unicode White_Space; `text` must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

/// An optional sign and one or more ASCII digits, in the range of a signed 32-bit integer.
std::variant<std::int32_t, IntParseError> parse_int32(std::string_view text);

/// The golden files of a case in the directory `dir`: `<dir>/<case>.exitcode` and `.stdout`.
std::string exitcode_path(const std::string& dir, std::string_view case_name);
std::string stdout_path(const std::string& dir, std::string_view case_name);

/// Whether the file at `path` is an exit-code golden file that holds `code` (in any of the
/// forms that read_golden_exitcode accepts); false when it cannot be read or parsed.
bool exitcode_file_holds(const std::string& path, std::int32_t code);

/// The expected exit code of a case, from `<golden dir>/<case>.exitcode`. A file that cannot
/// be read or is not UTF-8 raises "Failed to read {path}: {error}", one that holds no integer
/// raises the parse error, both at `where`.
std::int32_t read_golden_exitcode(std::string_view case_name,
                                  runner::SourceLocation where = runner::SourceLocation::current());
std::int32_t read_golden_exitcode_in(const std::string& dir, std::string_view case_name,
                                     runner::SourceLocation where = runner::SourceLocation::current());

/// The expected standard output of a case, the bytes of `<golden dir>/<case>.stdout`.
std::string read_golden_stdout(std::string_view case_name,
                               runner::SourceLocation where = runner::SourceLocation::current());
std::string read_golden_stdout_in(const std::string& dir, std::string_view case_name,
                                  runner::SourceLocation where = runner::SourceLocation::current());

}  // namespace golden
