#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runner/golden/text_source.h"
#include "runner/cases/command.h"

namespace runner::cases {

/// Lines of a tool's output that a failure shows, counted from the end.
inline constexpr std::size_t stderr_tail_lines = 40;

/// What a failed output check adds to the case's output: a unified diff from the golden file
/// (labelled `golden_label`) to the tool's standard output.
std::string output_difference(std::string_view golden_label, std::string_view golden,
                              std::string_view actual);
std::string output_difference(std::string_view golden_label, const runner::golden::TextSource& golden,
                              const runner::golden::TextSource& actual);

/// What the exit code says beyond its number, where it says anything: the signal or the
/// exception (Windows) that ended the run, or what bash's 126, 127 and 128 + n mean in a
/// shell-form run. Empty otherwise.
std::string exit_code_meaning(const CommandResult& result);

/// How a run that did not end by its own exit ended (CommandResult::ended_abnormally): its
/// exit_code_meaning, or "the run reported no exit code" where that says nothing.
std::string abnormal_end_text(const CommandResult& result);

/// What a failed exit-code check adds to the case's output: the exit code's meaning and the
/// last `stderr_tail_lines` lines of the tool's standard error as `shown_text` shows them
/// (decoded as UTF-8, control characters escaped, at most `shown_text_limit` bytes).
std::string exit_code_details(const CommandResult& result);

/// What a run that ran out of time adds to the case's output: the limit and the last
/// `stderr_tail_lines` lines of what the tool wrote until then to each output, shown as by
/// `exit_code_details`.
std::string timed_out_details(const CommandResult& result);
/// What a run whose keeper was lost (CommandResult::lost) wrote until then.
std::string lost_run_details(const CommandResult& result);

/// Why a run's outputs are incomplete (CommandResult::output_cut): "the tool's leftover
/// processes kept its output open more than 2 s after it exited, where reading stopped".
std::string cut_output_text();

/// What a check that needed a cut output adds to the case's output: how much arrived after the
/// tool exited, and where reading stopped.
std::string late_output_details(const CommandResult& result);

/// Writes text into the calling case's output (its capture when capture is on), in one piece.
void print_to_case_output(std::string_view text);

}  // namespace runner::cases
