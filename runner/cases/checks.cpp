#include "runner/cases/checks.h"

#include "platform/files.h"
#include "platform/utf8.h"
#include "runner/check/comparison_text.h"
#include "runner/golden/golden_comparison.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/golden_update.h"
#include "runner/golden/pattern_match.h"
#include "runner/golden/placeholders.h"
#include "runner/golden/proposals.h"
#include "runner/golden/shown_text.h"
#include "runner/golden/used_files.h"
#include "runner/cases/failure_details.h"
#include "runner/cases/golden_files.h"
#include "runner/cases/paths.h"

namespace runner::cases {

// The golden-file mechanism is the runner's; this file holds only what the zix suite adds.
using namespace runner::golden;

std::string byte_list(std::string_view bytes) { return shown_byte_list(bytes); }

std::string equality_failure_text(std::optional<std::string_view> message, std::string_view left,
                                  std::string_view right) {
  return runner::comparison_failure_text("==", message, left, right);
}

namespace {

// A run ended by a signal (or an exception code) never becomes an expectation: every signal
// reads as the same -1 (through bash, as 128 + n), so recording one would let any later crash
// pass. The case fails instead, and the golden file stays as it was. `refused` says what was
// not done with the file: "not written to", "not compared with".
[[noreturn]] void refuse_to_record(std::string_view what, std::string_view refused, const std::string& path,
                                   const CommandResult& result, runner::SourceLocation where) {
  print_to_case_output(exit_code_details(result));
  runner::fail(std::string(what) + " " + std::string(refused) + " " + display_path(path) + ": " +
                   abnormal_end_text(result) + ", which no golden file can expect",
               where);
}

}  // namespace

void check_exit_code_in(const std::string& dir, std::string_view case_name, const CommandResult& result,
                        runner::SourceLocation where) {
  check_exit_code_in(dir, case_name, result, where, MissingExitcode::failed_to_read);
}

void check_exit_code_in(const std::string& dir, std::string_view case_name, const CommandResult& result,
                        runner::SourceLocation where, MissingExitcode missing) {
  const std::int32_t actual = result.exit_code();
  note_golden_file_used(exitcode_path(dir, case_name));
  if (update_requested()) {
    const std::string path = exitcode_path(dir, case_name);
    if (result.ended_abnormally())
      refuse_to_record("exit code of " + std::string(case_name), "not written to", path, result, where);
    if (!exitcode_file_holds(path, actual, where))
      write_golden_file(path, std::to_string(actual) + "\n", where);
    return;
  }
  const std::string path = exitcode_path(dir, case_name);
  // What an update would write, unless the run ended by a signal, which no golden file expects.
  const auto propose = [&] {
    if (!result.ended_abnormally())
      propose_golden_file(runner::current_thread_name(), path, std::to_string(actual) + "\n");
  };
  if (!platform::path_exists(path)) {
    propose();
    if (missing == MissingExitcode::missing_golden) runner::fail(missing_golden_text(path), where);
  }
  const std::int32_t expected = read_golden_exitcode_in(dir, case_name, where);
  if (actual == expected && !result.ended_abnormally()) return;
  // Why the tool ended as it did is usually in its standard error.
  print_to_case_output(exit_code_details(result));
  const std::string message = "exit code mismatch for " + std::string(case_name);
  if (actual != expected) {
    propose();
    runner::fail(equality_failure_text(message, std::to_string(actual), std::to_string(expected)), where);
  }
  runner::fail(message + ": " + abnormal_end_text(result) + ", which no golden file can expect (it holds " +
                   std::to_string(expected) + ")",
               where);
}

void check_exit_code(std::string_view case_name, const CommandResult& result, runner::SourceLocation where) {
  check_exit_code_in(golden_dir(), case_name, result, where);
}

void check_output_in(const std::string& dir, std::string_view case_name, const CommandResult& result,
                     runner::SourceLocation where) {
  const std::string_view actual = result.stdout_bytes.view();
  const std::string path = stdout_path(dir, case_name);
  note_golden_file_used(path);
  if (result.output_cut) {
    print_to_case_output(late_output_details(result));
    runner::fail("standard output of " + std::string(case_name) + " is incomplete: " + cut_output_text(), where);
  }
  const bool update = update_requested();
  // What a crashed run printed is neither an expectation nor a match: it fails before any
  // comparison, so it is never written nor proposed, and a partial output that happens to
  // match the golden file does not pass.
  if (result.ended_abnormally())
    refuse_to_record("standard output of " + std::string(case_name), update ? "not written to" : "not compared with",
                     path, result, where);
  // Compared piece by piece, and on a mismatch read a window at a time: a large output is
  // never held twice.
  const auto same = platform::file_content_equals(path, actual);
  if (const bool* equal = std::get_if<bool>(&same); equal != nullptr && *equal) return;
  const Placeholders& placeholders = case_placeholders();
  const auto fail_to_read = [&](const platform::SystemError& error) {
    runner::fail("Failed to read " + display_path(path) + ": " + golden_read_reason(error), where);
  };
  auto opened = std::holds_alternative<bool>(same) ? platform::FileReader::open(path)
                                                   : std::get<platform::SystemError>(same);
  if (const auto* error = std::get_if<platform::SystemError>(&opened)) {
    // Only a missing file is written; one that could not be looked at (not a regular file,
    // unreadable) is an error, as it is when judging, where reading it says why.
    if (!update) {
      if (names_nothing(*error))
        propose_golden_file(runner::current_thread_name(), path,
                            [&](const TextSink& sink) { write_golden_text(actual, placeholders, sink); });
      (void)read_golden_stdout_in(dir, case_name, where);
    }
    if (!names_nothing(*error)) fail_to_read(*error);
    write_golden_file(
        path, [&](const TextSink& sink) { write_golden_text(actual, placeholders, sink); }, where);
    return;
  }
  platform::FileReader& reader = std::get<platform::FileReader>(opened);
  // Reading says that it is too large, before any of it is held.
  if (reader.size() > golden_file_size_limit) (void)read_golden_stdout_in(dir, case_name, where);
  GoldenFileText golden(std::move(reader), fail_to_read);
  // A golden output without placeholders keeps its byte-for-byte comparison and diff.
  GoldenComparison compared(golden, actual, placeholders, true,
                            [&] { return read_golden_stdout_in(dir, case_name, where); });
  if (compared.matches()) return;
  const GoldenContent updated = [&](const TextSink& sink) { compared.write_update(sink); };
  if (update) {
    compared.read_for_update();
    golden.close();  // Windows replaces a file only once it is closed
    write_golden_file(path, updated, where);
    return;
  }
  // With placeholders, lines that match show as the golden file has them.
  print_to_case_output(output_difference(display_path(project_relative(path)), golden, compared.shown()));
  compared.read_for_update();
  propose_golden_file(runner::current_thread_name(), path, updated);
  runner::fail(equality_failure_text(std::nullopt, byte_list(actual), shown_byte_list(golden)), where);
}

void check_output(std::string_view case_name, const CommandResult& result, runner::SourceLocation where) {
  check_output_in(golden_dir(), case_name, result, where);
}

StderrText decode_stderr(const CommandResult& result) {
  const std::string_view bytes = result.stderr_bytes.view();
  StderrText text =
      platform::is_valid_utf8(bytes) ? StderrText(bytes) : StderrText(platform::decode_utf8_lossy(bytes));
  if (result.output_cut) text.cut_run = &result;
  return text;
}

void check_stderr_token(const StderrText& decoded_stderr, std::string_view token,
                        std::string_view message_template, runner::SourceLocation where) {
  if (decoded_stderr.cut_run == nullptr || decoded_stderr.view().find(token) != std::string_view::npos)
    return check_stderr_token(decoded_stderr.view(), token, message_template, where);
  print_to_case_output(late_output_details(*decoded_stderr.cut_run));
  runner::fail(fill_placeholder(message_template, shown_text(decoded_stderr.view())) +
                   " (standard error is incomplete: " + cut_output_text() + ")",
               where);
}

void check_stderr_token(std::string_view decoded_stderr, std::string_view token,
                        std::string_view message_template, runner::SourceLocation where) {
  if (decoded_stderr.find(token) == std::string_view::npos)
    runner::fail(fill_placeholder(message_template, shown_text(decoded_stderr)), where);
}

}  // namespace runner::cases
