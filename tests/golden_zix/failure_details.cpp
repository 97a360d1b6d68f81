/*
 * Turns the outcome of a finished command into the text that explains a failed case.
 * exit_code_details puts the sentence from exit_code_meaning, if there is one, above the end of
 * standard error, while timed_out_details names the time limit and adds the end of both streams.
 * Both cut the streams through stream_tail. The functions share no state, and only
 * print_to_case_output writes anything out.
 */
#include "tests/golden_zix/failure_details.h"

#include <iostream>

#include "platform/signals.h"
#include "runner/text/utf8.h"
#include "runner/golden/line_diff.h"

namespace golden {
namespace {

std::string signal_text(int signal) {
  const auto name = platform::signal_name(signal);
  return "signal " + std::to_string(signal) + (name ? " (" + *name + ")" : "");
}

// "<heading>: empty", or the heading and the last stderr_tail_lines lines of the stream.
std::string stream_tail(std::string_view heading, const platform::ByteBuffer& bytes) {
  const std::string text = runner::decode_utf8_lossy(bytes.view());
  if (text.empty()) return std::string(heading) + ": empty\n";

  std::size_t lines = 0;
  std::size_t tail_start = 0;
  // Walk back over line feeds; a final line without one counts as a line too.
  const std::size_t scan_end = text.ends_with('\n') ? text.size() - 1 : text.size();
  for (std::size_t at = scan_end; at > 0; --at) {
    if (text[at - 1] != '\n') continue;
    if (++lines == stderr_tail_lines) tail_start = at;
  }
  // The first line has no line feed before it, so the loop counts one too few.
  ++lines;
  std::string shown(heading);
  if (lines > stderr_tail_lines)
    shown += " (last " + std::to_string(stderr_tail_lines) + " of " + std::to_string(lines) + " lines)";
  shown += ":\n";
  shown += std::string_view(text).substr(tail_start);
  if (!text.ends_with('\n')) shown += '\n';
  return shown;
}

}  // namespace

std::string output_difference(std::string_view golden_label, std::string_view golden,
                              std::string_view actual) {
  UnifiedDiffOptions options;
  options.before_label = std::string(golden_label) + " (golden)";
  options.after_label = "standard output of the tool (actual)";
  return "standard output differs from the golden file:\n" + unified_diff(golden, actual, options);
}

std::string exit_code_meaning(const CommandResult& result) {
  if (result.signal != 0) return "the run was ended by " + signal_text(result.signal);
  // A direct run's code belongs to the tool, so the readings below apply to shell runs only.
  if (!result.through_shell || !result.status) return {};
  const int code = *result.status;
  if (code == 127) return "bash's exit code 127: the command was not found";
  if (code == 126) return "bash's exit code 126: the command was found but could not be run";
  // 137 gives 137 - 128 = 9 and so names signal 9; 128 itself would give signal 0 and is kept out.
  if (code > 128 && platform::signal_name(code - 128))
    return "bash's exit code " + std::to_string(code) + ": the tool was ended by " + signal_text(code - 128);
  return {};
}

std::string exit_code_details(const CommandResult& result) {
  std::string text;
  if (const std::string meaning = exit_code_meaning(result); !meaning.empty()) text += meaning + "\n";
  return text + stream_tail("standard error of the tool", result.stderr_bytes);
}

std::string timed_out_details(const CommandResult& result) {
  std::string text;
  if (result.timed_out_after)
    text += "the run outlived " + std::string(tool_timeout_variable) + " (" +
            result.timed_out_after->seconds_text + "s) and was ended with everything it started\n";
  return text + stream_tail("standard output of the tool until then", result.stdout_bytes) +
         stream_tail("standard error of the tool until then", result.stderr_bytes);
}

void print_to_case_output(std::string_view text) {
  // One write, so that cases printing at the same time without capture do not interleave.
  std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
  std::cerr.flush();
}

}  // namespace golden
