/*
 * Puts the outcome of a finished run into the words a failed check shows. The functions build
 * strings and share no state: exit_code_meaning says how the run ended, stream_tail quotes the end
 * of a captured stream, and the details functions join such pieces into whole messages. A mismatch
 * in standard output takes a separate path through unified_diff. Only print_to_case_output writes
 * anything, so callers first compose a text and then hand it over.
 */
#include "runner/cases/failure_details.h"

#include <algorithm>
#include <cstdint>
#include <iostream>

#include "platform/process.h"
#include "platform/exit_names.h"
#include "runner/golden/line_diff.h"
#include "runner/golden/shown_text.h"

namespace runner::cases {

using runner::golden::shown_text;
using runner::golden::TextInMemory;
using runner::golden::TextSource;
using runner::golden::unified_diff;
using runner::golden::UnifiedDiffOptions;
namespace {

// The number is always given, so a signal without a known name still reads as, say, "signal 11".
std::string signal_text(int signal) {
  const auto name = platform::signal_name(signal);
  return "signal " + std::to_string(signal) + (name ? " (" + *name + ")" : "");
}

// "exception 0xC0000005 (STATUS_ACCESS_VIOLATION)", as the code is written in Windows's headers.
std::string exception_text(std::int32_t exit_code) {
  // The cast keeps the 32 bits as they are: the signed exit code -1073741819 becomes 0xC0000005,
  // which is also the form the name lookup takes.
  const auto code = static_cast<std::uint32_t>(exit_code);
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text = "exception 0x";
  // Takes four bits at a time from the top, which gives eight digits with leading zeros kept.
  for (int shift = 28; shift >= 0; shift -= 4) text += digits[(code >> shift) & 0xFu];
  if (const auto name = platform::exception_code_name(code)) {
    text += " (";
    text += *name;
    text += ')';
  }
  return text;
}

// "<heading>: empty", or the heading and the last stderr_tail_lines lines of the stream as
// shown_text shows them. Lines are found in the raw bytes (a line feed is never part of a
// longer UTF-8 sequence), so only what is shown is ever decoded or copied.
std::string stream_tail(std::string_view heading, const platform::ByteBuffer& bytes) {
  const std::string_view raw = bytes.view();
  if (raw.empty()) return std::string(heading) + ": empty\n";

  // A final line without a line feed counts as a line too.
  const std::size_t scan_end = raw.ends_with('\n') ? raw.size() - 1 : raw.size();
  // Counts the line feeds between lines and adds one. "a\nb\n" and "a\nb" both give 2, because
  // scan_end leaves a closing line feed out.
  const std::size_t lines = static_cast<std::size_t>(std::count(raw.begin(), raw.begin() + scan_end, '\n')) + 1;
  std::size_t tail_start = 0;
  if (lines > stderr_tail_lines) {
    tail_start = scan_end;
    for (std::size_t found = 0; found < stderr_tail_lines; ++found) tail_start = raw.rfind('\n', tail_start - 1);
    ++tail_start;
  }
  std::string shown(heading);
  if (lines > stderr_tail_lines)
    shown += " (last " + std::to_string(stderr_tail_lines) + " of " + std::to_string(lines) + " lines)";
  shown += ":\n";
  shown += shown_text(raw.substr(tail_start));
  // Closes an unfinished last line, so that text appended after this block starts on a line of its
  // own.
  if (!raw.ends_with('\n')) shown += '\n';
  return shown;
}

}  // namespace

std::string output_difference(std::string_view golden_label, std::string_view golden,
                              std::string_view actual) {
  // The two temporaries live until the end of this full expression, which covers the whole diff.
  return output_difference(golden_label, TextInMemory(golden), TextInMemory(actual));
}

std::string output_difference(std::string_view golden_label, const TextSource& golden,
                              const TextSource& actual) {
  UnifiedDiffOptions options;
  options.before_label = std::string(golden_label) + " (golden)";
  options.after_label = "standard output of the tool (actual)";
  return "standard output differs from the golden file:\n" + unified_diff(golden, actual, options);
}

std::string exit_code_meaning(const CommandResult& result) {
  // The order matters: a signal is reported even if there is no status, and the status must be
  // known to exist before it is dereferenced below.
  if (result.signal != 0) return "the run was ended by " + signal_text(result.signal);
  if (!result.status) return {};
  if (platform::is_exception_exit_code(*result.status)) return "the run ended with " + exception_text(*result.status);
  // The codes below follow bash's conventions, so they mean something only if bash ran the tool. A
  // tool started directly may return 127 for reasons of its own.
  if (!result.through_shell) return {};
  const int code = *result.status;
  if (code == 127) return "bash's exit code 127: the command was not found";
  if (code == 126) return "bash's exit code 126: the command was found but could not be run";
  if (const auto signal = result.shell_signal())
    return "bash's exit code " + std::to_string(code) + ": the tool was ended by " + signal_text(*signal);
  return {};
}

std::string abnormal_end_text(const CommandResult& result) {
  const std::string meaning = exit_code_meaning(result);
  return meaning.empty() ? "the run reported no exit code" : meaning;
}

std::string exit_code_details(const CommandResult& result) {
  std::string text;
  // A code with no special meaning adds no line at all, so the text then starts with the standard
  // error block.
  if (const std::string meaning = exit_code_meaning(result); !meaning.empty()) text += meaning + "\n";
  return text + stream_tail("standard error of the tool", result.stderr_bytes);
}

std::string timed_out_details(const CommandResult& result) {
  std::string text;
  if (result.timed_out_after)
    text += "the run outlived " + std::string(tool_timeout_variable) + " (" +
            result.timed_out_after->seconds_text + "s) and was ended with everything it started\n";
  return text + lost_run_details(result);
}

std::string lost_run_details(const CommandResult& result) {
  return stream_tail("standard output of the tool until then", result.stdout_bytes) +
         stream_tail("standard error of the tool until then", result.stderr_bytes);
}

std::string cut_output_text() {
  const auto limit = platform::output_limit_after_exit.count();
  // Whole seconds are shown as seconds and anything else in milliseconds, so nothing is rounded:
  // 2000 gives "2 s", 1500 gives "1500 ms".
  const std::string limit_text = limit % 1000 == 0 ? std::to_string(limit / 1000) + " s" : std::to_string(limit) + " ms";
  return "the tool's leftover processes kept its output open more than " + limit_text +
         " after it exited, where reading stopped";
}

std::string late_output_details(const CommandResult& result) {
  return "after the tool exited, " + std::to_string(result.late_stdout) + " bytes of standard output and " +
         std::to_string(result.late_stderr) + " bytes of standard error arrived; " + cut_output_text() + "\n";
}

void print_to_case_output(std::string_view text) {
  // One write, so that cases printing at the same time without capture do not interleave.
  std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
  std::cerr.flush();
}

}  // namespace runner::cases
