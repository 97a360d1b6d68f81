/*
 * Judges a finished run of the tool against its golden files and ends the case through
 * runner::fail on a mismatch. The forms ending in _in take the golden directory; the shorter ones
 * pass golden_dir() to them. The location of the call goes along to each failure, so a report
 * points at the case and not at this code. Standard error is first decoded with decode_stderr and
 * then searched for one token at a time.
 */
#include "tests/golden_zix/checks.h"

#include "platform/files.h"
#include "runner/text/utf8.h"
#include "tests/golden_zix/golden_files.h"
#include "tests/golden_zix/paths.h"

namespace golden {

std::string byte_list(std::string_view bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ", ";
    // Through unsigned char first: where char is signed, byte 0xFF would otherwise convert to
    // 4294967295 instead of 255.
    text += std::to_string(static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
  }
  text += ']';
  return text;
}

std::string equality_failure_text(std::optional<std::string_view> message, std::string_view left,
                                  std::string_view right) {
  std::string text = "assertion `left == right` failed";
  if (message) {
    text += ": ";
    text += *message;
  }
  // The differing indents line up the colons of the two values.
  text += "\n  left: ";
  text += left;
  text += "\n right: ";
  text += right;
  return text;
}

void check_exit_code_in(const std::string& dir, std::string_view case_name, const CommandResult& result,
                        runner::SourceLocation where) {
  const std::int32_t actual = result.exit_code();
  const std::int32_t expected = read_golden_exitcode_in(dir, case_name, where);
  if (actual != expected)
    runner::fail(equality_failure_text("exit code mismatch for " + std::string(case_name),
                                       std::to_string(actual), std::to_string(expected)),
                 where);
}

void check_exit_code(std::string_view case_name, const CommandResult& result, runner::SourceLocation where) {
  check_exit_code_in(golden_dir(), case_name, result, where);
}

void check_output_in(const std::string& dir, std::string_view case_name, const CommandResult& result,
                     runner::SourceLocation where) {
  // Compared piece by piece, so a large output is never held twice; only a mismatch or a
  // read error reads the whole file for the failure text.
  const auto same = platform::file_content_equals(join_path(dir, std::string(case_name) + ".stdout"),
                                                  result.stdout_bytes.view());
  // A false and an error both go on to the full read, whose bytes are compared once more before
  // the case fails.
  if (const bool* equal = std::get_if<bool>(&same); equal != nullptr && *equal) return;
  const std::string expected = read_golden_stdout_in(dir, case_name, where);
  if (result.stdout_bytes.view() != expected)
    runner::fail(
        equality_failure_text(std::nullopt, byte_list(result.stdout_bytes.view()), byte_list(expected)),
        where);
}

void check_output(std::string_view case_name, const CommandResult& result, runner::SourceLocation where) {
  check_output_in(golden_dir(), case_name, result, where);
}

StderrText decode_stderr(const CommandResult& result) {
  const std::string_view bytes = result.stderr_bytes.view();
  // Only invalid bytes go through the lossy decoder; valid text is handed on as the view of the
  // captured bytes.
  if (runner::is_valid_utf8(bytes)) return StderrText(bytes);
  return StderrText(runner::decode_utf8_lossy(bytes));
}

void check_stderr_token(std::string_view decoded_stderr, std::string_view token,
                        std::string_view message_template, runner::SourceLocation where) {
  // An empty token is found at position 0, so it can never fail the check.
  if (decoded_stderr.find(token) == std::string_view::npos)
    runner::fail(fill_placeholder(message_template, decoded_stderr), where);
}

}  // namespace golden
