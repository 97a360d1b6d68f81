#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/byte_buffer.h"
#include "platform/system_error.h"

namespace platform {

/// What to start: a program with its arguments and environment overrides.
struct ProcessRequest {
  /// A path (it holds a separator) or a name looked up on the search path.
  std::string program;
  /// The arguments after the program's own name.
  std::vector<std::string> args;
  /// Set for the child on top of the inherited environment; later entries win.
  std::vector<std::pair<std::string, std::string>> env;
};

/// How a child ended and everything it wrote.
struct ProcessExit {
  std::optional<int> exit_code;  ///< absent when a signal ended the child
  int signal = 0;                ///< the terminating signal, 0 when it exited
  ByteBuffer out;                ///< standard output; empty when it could not be read
  ByteBuffer err;                ///< standard error; empty when it could not be read
};

/// Runs the program to completion. Its three standard streams are pipes that no other child
/// inherits: standard input is closed at once, both outputs are read to their end
/// concurrently, and the wait has no time limit. A program that cannot be started is a
/// SystemError; everything after a successful start is part of the ProcessExit.
std::variant<ProcessExit, SystemError> run_process(const ProcessRequest& request);

}  // namespace platform
