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
#include "runner/run/source_location.h"
#include "tests/golden_zix/sandbox_home.h"

namespace golden {

/// One run of the tool: how it ended and everything it wrote.
struct CommandResult {
  std::optional<int> status;  ///< the exit code; absent when a signal ended the process
  platform::ByteBuffer stdout_bytes;
  platform::ByteBuffer stderr_bytes;

  /// The exit code, or -1 when the platform reports none.
  std::int32_t exit_code() const { return status.value_or(-1); }
};

/// A program with its arguments and environment overrides, ready to run once.
class Command {
 public:
  explicit Command(std::string program) { request_.program = std::move(program); }

  Command& arg(std::string value) &;
  Command&& arg(std::string value) &&;
  Command&& args(std::initializer_list<std::string_view> values) &&;
  Command& env(std::string name, std::string value) &;

  const platform::ProcessRequest& request() const { return request_; }

 private:
  platform::ProcessRequest request_;
};

/// The tool path that the value of ZIX_BINARY selects: the value itself when it is text (even
/// when empty), else the default path.
std::string tool_path_for(const platform::EnvValue& zix_binary);

/// The direct form: the tool named by ZIX_BINARY (else the default), with the five
/// environment variables of the sandbox home. The caller appends the arguments.
Command zix_command(const SandboxHome& home);

/// The direct form for an explicit tool path.
Command tool_command(const SandboxHome& home, const std::string& tool_path);

/// The shell form: `bash -c` with the template's `{}` replaced by the default tool path in
/// forward-slash form, quoted as one shell word when it needs quoting.
Command shell_command(const SandboxHome& home, std::string_view command_template);

/// The text as a single shell word: unchanged when it holds only characters that the shell
/// takes literally, else single-quoted with embedded single quotes escaped.
std::string shell_quote(std::string_view text);

/// The template with its first `{}` replaced by `value`.
std::string fill_placeholder(std::string_view text_template, std::string_view value);

/// Runs the command to completion; the command is consumed by the run.
std::variant<CommandResult, platform::SystemError> run_command(Command command);

/// Runs the command; a start failure raises "<run message>: <system error>" at `where`.
CommandResult run_or_fail(Command command, std::string_view run_message,
                          runner::SourceLocation where = runner::SourceLocation::current());

}  // namespace golden
