#include "tests/golden_zix/checks.h"

#include "platform/files.h"
#include "runner/check/comparison_text.h"
#include "runner/text/utf8.h"
#include "tests/golden_zix/failure_details.h"
#include "tests/golden_zix/golden_files.h"
#include "tests/golden_zix/golden_update.h"
#include "tests/golden_zix/paths.h"

namespace golden {

std::string byte_list(std::string_view bytes) { return runner::byte_list(bytes); }

std::string equality_failure_text(std::optional<std::string_view> message, std::string_view left,
                                  std::string_view right) {
  return runner::comparison_failure_text("==", message, left, right);
}

void check_exit_code_in(const std::string& dir, std::string_view case_name, const CommandResult& result,
                        runner::SourceLocation where) {
  const std::int32_t actual = result.exit_code();
  if (update_requested()) {
    const std::string path = exitcode_path(dir, case_name);
    if (!exitcode_file_holds(path, actual)) write_golden_file(path, std::to_string(actual) + "\n", where);
    return;
  }
  const std::int32_t expected = read_golden_exitcode_in(dir, case_name, where);
  if (actual != expected) {
    // Why the tool ended as it did is usually in its standard error.
    print_to_case_output(exit_code_details(result));
    runner::fail(equality_failure_text("exit code mismatch for " + std::string(case_name),
                                       std::to_string(actual), std::to_string(expected)),
                 where);
  }
}

void check_exit_code(std::string_view case_name, const CommandResult& result, runner::SourceLocation where) {
  check_exit_code_in(golden_dir(), case_name, result, where);
}

void check_output_in(const std::string& dir, std::string_view case_name, const CommandResult& result,
                     runner::SourceLocation where) {
  const std::string_view actual = result.stdout_bytes.view();
  if (update_requested()) {
    const std::string path = stdout_path(dir, case_name);
    std::string current;
    if (platform::read_whole_file(path, current) || current != actual) write_golden_file(path, actual, where);
    return;
  }
  const std::string expected = read_golden_stdout_in(dir, case_name, where);
  if (actual != expected) {
    print_to_case_output(
        output_difference(display_path(project_relative(stdout_path(dir, case_name))), expected, actual));
    runner::fail(equality_failure_text(std::nullopt, byte_list(actual), byte_list(expected)), where);
  }
}

void check_output(std::string_view case_name, const CommandResult& result, runner::SourceLocation where) {
  check_output_in(golden_dir(), case_name, result, where);
}

std::string decode_stderr(const CommandResult& result) {
  return runner::decode_utf8_lossy(result.stderr_bytes.view());
}

void check_stderr_token(std::string_view decoded_stderr, std::string_view token,
                        std::string_view message_template, runner::SourceLocation where) {
  if (decoded_stderr.find(token) == std::string_view::npos)
    runner::fail(fill_placeholder(message_template, decoded_stderr), where);
}

}  // namespace golden
