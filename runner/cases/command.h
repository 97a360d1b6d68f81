#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/byte_buffer.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/exit_names.h"
#include "runner/run/source_location.h"
#include "runner/cases/sandbox_home.h"
#include "runner/cases/tool_timeout.h"

namespace runner::cases {

/// One run of the tool: how it ended and everything it wrote.
struct CommandResult {
  std::optional<int> status;  ///< the exit code; absent when a signal ended the process
  platform::ByteBuffer stdout_bytes;
  platform::ByteBuffer stderr_bytes;
  int signal = 0;              ///< the signal that ended the process, 0 when it exited
  bool through_shell = false;  ///< the shell form: status is bash's
  /// Present when the run outlived this limit and was ended with everything it started; the
  /// outputs then hold what it wrote until then.
  std::optional<ToolTimeout> timed_out_after = std::nullopt;
  /// Bytes of each output that processes the tool left running wrote after it exited.
  std::size_t late_stdout = 0;
  std::size_t late_stderr = 0;
  /// Such processes held an output open past platform::output_limit_after_exit: the outputs
  /// may miss what they wrote later, so no check that needs the rest can pass.
  bool output_cut = false;
  /// What kept the run from ending normally (platform::ProcessExit::lost); empty otherwise.
  std::string lost = {};

  /// The exit code, or -1 when the platform reports none.
  std::int32_t exit_code() const { return status.value_or(-1); }
  /// The signal n that a shell-form run's exit code 128 + n reports as having ended the tool
  /// (bash, Git Bash, MSYS2 and BusyBox alike), for n in the platform's signal range; absent
  /// otherwise. A tool that exits with such a code on purpose reads the same: bash keeps no
  /// difference between the two.
  std::optional<int> shell_signal() const {
    if (!through_shell || !status || *status <= 128 || !platform::is_signal_number(*status - 128))
      return std::nullopt;
    return *status - 128;
  }
  /// Whether the run did not end by its own exit: a signal ended it (it has no exit code; in
  /// the shell form, bash's 128 + n says so), or on Windows an exception code. Such a run never
  /// matches an expected exit code.
  bool ended_abnormally() const {
    return !status || platform::is_exception_exit_code(*status) || shell_signal().has_value();
  }
};

/// A program with its arguments and environment overrides, ready to run once.
class Command {
 public:
  explicit Command(std::string program) { request_.program = std::move(program); }

  Command& arg(std::string value) &;
  Command&& arg(std::string value) &&;
  Command&& args(std::initializer_list<std::string_view> values) &&;
  Command& env(std::string name, std::string value) &;
  /// Keeps an inherited variable from the program.
  Command& env_remove(std::string name) &;
  /// Writes `bytes` to the program's standard input, which is otherwise closed at once.
  Command& input(std::string bytes) &;
  /// Starts the program in `directory` instead of the suite's working directory.
  Command& working_directory(std::string directory) &;
  /// Marks the command as the shell form, whose exit code is the shell's.
  Command& through_shell() &;
  /// Limits how long the run may take: when the limit expires, the program is ended together
  /// with everything it started.
  Command& time_limit(ToolTimeout timeout) &;
  /// Makes the program and what it starts belong to `scope`, which must outlive the run.
  Command& within(const platform::ProcessScope& scope) &;

  const platform::ProcessRequest& request() const { return request_; }
  bool is_through_shell() const { return through_shell_; }
  const std::optional<ToolTimeout>& timeout() const { return timeout_; }

 private:
  platform::ProcessRequest request_;
  bool through_shell_ = false;
  std::optional<ToolTimeout> timeout_;
};

/// The tool path of every run: the suite's (tool_suite.h).
std::string selected_tool_path(runner::SourceLocation where = runner::SourceLocation::current());

/// The direct form: the suite's tool, with HOME and USERPROFILE naming the sandbox home, the
/// suite's own variables and the run's tool_timeout(), if any. The caller appends the arguments.
Command suite_tool_command(const SandboxHome& home,
                           runner::SourceLocation where = runner::SourceLocation::current());

/// The direct form for an explicit tool path, with the run's tool_timeout(), if any.
Command tool_command(const SandboxHome& home, const std::string& tool_path);

/// The shell form: `bash -c` with the template's `{}` replaced by the same tool as the direct
/// form in forward-slash form, quoted as one shell word when it needs quoting, and the same
/// environment variables and time limit. Ending bash at the
/// limit ends the tool too: they share a process tree.
Command shell_command(const SandboxHome& home, std::string_view command_template,
                      runner::SourceLocation where = runner::SourceLocation::current());

/// The shell form for a whole command line: every `marker` in `line` stands for the same tool
/// as in shell_command, quoted as one shell word; the same environment and time limit.
Command shell_line_command(const SandboxHome& home, std::string_view line, std::string_view marker,
                           runner::SourceLocation where = runner::SourceLocation::current());

/// The text as a single shell word: unchanged when it holds only characters that the shell
/// takes literally, else single-quoted with embedded single quotes escaped.
std::string shell_quote(std::string_view text);

/// The template with its first `{}` replaced by `value`.
std::string fill_placeholder(std::string_view text_template, std::string_view value);

/// Runs the command to completion; the command is consumed by the run.
std::variant<CommandResult, platform::SystemError> run_command(Command command);

/// Runs the command; a start failure raises "<run message>: <system error>" at `where`, and a
/// run that ran out of time "<run message>: the tool timed out after <limit>s", after writing
/// what the tool wrote until then into the case's output.
CommandResult run_or_fail(Command command, std::string_view run_message,
                          runner::SourceLocation where = runner::SourceLocation::current());

}  // namespace runner::cases
