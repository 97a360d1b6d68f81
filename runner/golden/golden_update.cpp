/*
 * Turns environment switches into decisions about golden files, then writes those files and counts
 * them. update_mode is the base: update_requested, proposals_wanted and refuse_update_in_ci build
 * on it, so they agree on what GOLDEN_UPDATE means. A write runs from write_golden_file through
 * replace_file_with to note_golden_file_written, which raises a process-wide counter.
 * report_golden_files_written prints that counter, so it has to run after the cases have finished
 * writing.
 */
#include "runner/golden/golden_update.h"

#include <algorithm>
#include <atomic>

#include "platform/env.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "runner/golden/case_output.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/used_files.h"
#include "runner/run/after_report.h"
#include "runner/run/failure.h"

namespace runner::golden {
namespace {

std::atomic<std::size_t> files_written{0};

// A bare file name gives an empty string, and so does a path whose one separator is its first
// character; replace_file_with then creates no directory.
std::string parent_directory(const std::string& path) {
  const std::size_t slash = path.find_last_of(platform::path_separators);
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

bool switched_on(std::string_view value) {
  // Compared letter by letter in ASCII, so that no locale changes what a value means.
  const auto is = [&](std::string_view word) {
    // Only the letters of `value` are lowered, so the words passed in must be lower case. The
    // four-iterator form also compares lengths, which keeps "offline" from matching "off".
    return std::equal(value.begin(), value.end(), word.begin(), word.end(), [](char a, char b) {
      return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
  };
  return !value.empty() && value != "0" && !is("false") && !is("no") && !is("off");
}

UpdateMode update_mode() {
  const platform::EnvValue value = platform::read_env(update_variable);
  if (value.state == platform::EnvValue::State::absent || !switched_on(value.value)) return UpdateMode::judge;
  // The match is exact, unlike that of the off words: "Pending" is switched on but not equal, so
  // it selects rewrite.
  return value.value == update_to_pending ? UpdateMode::pending : UpdateMode::rewrite;
}

bool update_requested() { return update_mode() == UpdateMode::rewrite; }

bool proposals_wanted() {
  if (!running_in_ci() || update_mode() == UpdateMode::pending) return true;
  const platform::EnvValue folder = platform::read_env(pending_dir_variable);
  // The folder is a path, not a switch, so it does not go through switched_on: a folder named "no"
  // still counts as set.
  return folder.state != platform::EnvValue::State::absent && !folder.value.empty();
}

bool running_in_ci() {
  const platform::EnvValue value = platform::read_env(ci_variable);
  return value.state != platform::EnvValue::State::absent && switched_on(value.value);
}

void refuse_update_in_ci(runner::SourceLocation where) {
  if (!update_requested() || !running_in_ci()) return;
  if (platform::read_env(update_variable).value == update_even_in_ci) return;
  runner::fail(std::string(update_variable) + " is set while " + ci_variable +
                   " is set: update mode would write whatever the tool does into the golden files and pass "
                   "every case. Unset " +
                   update_variable + ", or set " + update_variable + "=" + std::string(update_even_in_ci) +
                   " to update golden files in CI anyway",
               where);
}

void write_golden_file(const std::string& path, std::string_view bytes, runner::SourceLocation where) {
  write_golden_file(
      path, [bytes](const std::function<void(std::string_view)>& write) { write(bytes); }, where);
}

std::optional<platform::SystemError> replace_file_with(const std::string& path, const GoldenContent& content) {
  if (const std::string dir = parent_directory(path); !dir.empty())
    if (auto error = platform::create_directories(dir)) return error;
  return platform::replace_whole_file(path, [&](const platform::WritePiece& write) {
    // After the first error the rest is not written; the file is not replaced.
    std::optional<platform::SystemError> failed;
    content([&](std::string_view piece) {
      // `content` has no way to be told to stop, so it may go on handing over pieces; they are
      // dropped and the first error is kept.
      if (!failed) failed = write(piece);
    });
    return failed;
  });
}

void write_golden_file(const std::string& path, const GoldenContent& content, runner::SourceLocation where) {
  const std::optional<platform::SystemError> error = replace_file_with(path, content);
  // Noted before the error is raised, so a file whose write failed still counts as used.
  note_golden_file_used(path);
  if (error) runner::fail("Failed to write " + display_text(path) + ": " + error->display(), where);
  note_golden_file_written(path);
}

void note_golden_file_written(const std::string& path) {
  note_golden_file_used(path);
  // Relaxed order is enough because no other data is published through the counter. Writing the
  // same path twice counts twice.
  files_written.fetch_add(1, std::memory_order_relaxed);
  write_to_case_output("golden file written: " + display_text(suite_relative(path)) + "\n");
}

std::size_t golden_files_written() { return files_written.load(std::memory_order_relaxed); }

std::string files_written_line(std::size_t count) {
  return "golden files written: " + std::to_string(count) +
         (count > 0 ? " (review them with git diff)" : "") + "\n";
}

void report_golden_files_written(const runner::RunnerConfig& config) {
  // A rewrite run that wrote nothing still prints its line, with 0.
  if (!update_requested()) return;
  runner::write_after_report(config, files_written_line(golden_files_written()));
}

}  // namespace runner::golden
