#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/system_error.h"
#include "runner/run/source_location.h"

namespace runner::cases {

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

/// The largest golden file read: 1 GiB. A larger one is an error rather than memory spent on
/// what is almost certainly not an expectation (a link to a disk image, a runaway update).
inline constexpr std::size_t golden_file_size_limit = std::size_t{1} << 30;

/// Why a golden file could not be read: the text after "Failed to read {path}: ".
struct GoldenReadError {
  std::string reason;
  bool missing = false;  ///< nothing is at the path (see names_nothing)
};

/// Whether the error says that nothing is at the path: it is missing, or a component of it is
/// not a directory. Update mode writes such a file; writing then says what is in the way.
bool names_nothing(const platform::SystemError& error);

/// Reads a golden file whole into `out`. Only a regular file is read (links followed), so a
/// FIFO, a device or a socket can neither block the run nor feed it without end; one above
/// `limit` bytes is refused by its size, unread.
std::optional<GoldenReadError> read_golden_file(const std::string& path, std::string& out,
                                                std::size_t limit = golden_file_size_limit);

/// The reason text for an error of a golden file's system call: a kind of file that is never
/// read is named as such.
std::string golden_read_reason(const platform::SystemError& error);

/// Whether the file at `path` is an exit-code golden file that holds `code` (in any of the
/// forms that read_golden_exitcode accepts); false when it is missing, not UTF-8 or holds no
/// such integer. A file that exists but cannot be read raises "Failed to read {path}: {error}"
/// at `where`, so that update mode never replaces what it could not look at.
bool exitcode_file_holds(const std::string& path, std::int32_t code,
                         runner::SourceLocation where = runner::SourceLocation::current());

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

}  // namespace runner::cases
