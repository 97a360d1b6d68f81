#pragma once

#include <span>
#include <string>
#include <variant>

#include "runner/run/config.h"
#include "runner/run/io_result.h"

namespace runner {

/// The help text has been written to standard output, or writing it failed.
struct HelpShown {
  IoStatus written;
};
/// A command-line error; runner_main writes "error: " and the message and exits with 101.
struct CommandLineError {
  std::string message;
};

using CommandLineResult = std::variant<RunnerConfig, HelpShown, CommandLineError>;

/// Reads the whole argument vector (program name first) and the runner's environment
/// variables. A malformed time-limit or shuffle-seed variable stops the runner through a
/// failure raised on the calling thread.
CommandLineResult parse_command_line(std::span<const std::string> args);

}  // namespace runner
