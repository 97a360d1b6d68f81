#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runner/run/failure.h"
#include "runner/run/source_location.h"
#include "runner/cases/command.h"

namespace runner::cases {

/// Bytes as a list of decimal numbers: "[104, 105, 10]"; "[]" when empty. A list longer than
/// `shown_byte_list_limit` bytes keeps its start and end (`shown_byte_list`).
std::string byte_list(std::string_view bytes);

/// The text of a failed equality: "assertion `left == right` failed[: message]" and the two
/// value lines "  left: ..." and " right: ...".
std::string equality_failure_text(std::optional<std::string_view> message, std::string_view left,
                                  std::string_view right);

/// Compares the run's exit code (left) with `<case>.exitcode` (right), read after the run. On a
/// mismatch the case's output first gets what the exit code means and the tool's standard
/// error. A run ended by a signal (on Windows, an exception code; in the shell form, bash's
/// 128 + n) fails whatever the file holds, -1 included. In update mode (GOLDEN_UPDATE) the file
/// is made to hold the exit code instead, except for such a run: that fails, naming the signal,
/// and the file stays.
void check_exit_code(std::string_view case_name, const CommandResult& result,
                     runner::SourceLocation where = runner::SourceLocation::current());
void check_exit_code_in(const std::string& dir, std::string_view case_name, const CommandResult& result,
                        runner::SourceLocation where = runner::SourceLocation::current());

/// What check_exit_code_in says when `<case>.exitcode` is missing: the C++ cases' reading error
/// ("Failed to read {path}: {error}"), or what every other missing golden file says
/// (missing_golden_text), as data cases do.
enum class MissingExitcode { failed_to_read, missing_golden };
void check_exit_code_in(const std::string& dir, std::string_view case_name, const CommandResult& result,
                        runner::SourceLocation where, MissingExitcode missing);

/// Compares the run's standard output (left) with `<case>.stdout` (right), byte for byte. On a
/// mismatch the case's output first gets a diff from the golden file to the output. In update
/// mode (GOLDEN_UPDATE) the file is made to hold the output instead. A run that a signal (or an
/// exception code) ended fails in every mode, naming it, before any comparison: its output is
/// never written nor proposed, and never passes. An output that was cut
/// (CommandResult::output_cut) fails in both modes: what it misses is unknown.
void check_output(std::string_view case_name, const CommandResult& result,
                  runner::SourceLocation where = runner::SourceLocation::current());
void check_output_in(const std::string& dir, std::string_view case_name, const CommandResult& result,
                     runner::SourceLocation where = runner::SourceLocation::current());

/// A run's standard error as UTF-8 text, invalid sequences replaced by U+FFFD. Valid UTF-8 (the
/// usual case) is not copied: the text is then a view of the result's bytes, so the result must
/// outlive it.
class StderrText {
 public:
  explicit StderrText(std::string_view valid_utf8) : valid_(valid_utf8) {}
  explicit StderrText(std::string decoded) : decoded_(std::move(decoded)) {}

  std::string_view view() const { return decoded_ ? std::string_view(*decoded_) : valid_; }
  operator std::string_view() const { return view(); }  // NOLINT: used as text throughout

  /// The run whose standard error this is, when its outputs were cut (CommandResult::output_cut):
  /// a token not found may be in what is missing.
  const CommandResult* cut_run = nullptr;

 private:
  std::string_view valid_;
  std::optional<std::string> decoded_;
};

/// The run's standard error as text; a case decodes it once for all of its token checks.
StderrText decode_stderr(const CommandResult& result);

/// Fails with the template, its `{}` filled with the decoded standard error as `shown_text`
/// shows it (control characters escaped, a long text cut to its start and end), unless the
/// whole text contains the token exactly.
void check_stderr_token(std::string_view decoded_stderr, std::string_view token,
                        std::string_view message_template,
                        runner::SourceLocation where = runner::SourceLocation::current());
/// The same for a run's standard error; when the run's outputs were cut, a token not found
/// fails saying so, since it may be in what is missing.
void check_stderr_token(const StderrText& decoded_stderr, std::string_view token,
                        std::string_view message_template,
                        runner::SourceLocation where = runner::SourceLocation::current());

}  // namespace runner::cases

/// Fails with "assertion failed: " and the condition as written when it does not hold.
#define GOLDEN_ASSERT(condition)                                       \
  do {                                                                 \
    if (!(condition)) ::runner::fail("assertion failed: " #condition); \
  } while (false)
