#pragma once

#include <variant>

#include "platform/posix/fd.h"
#include "platform/system_error.h"

namespace platform::posix {

struct Pipe {
  Fd read_end;
  Fd write_end;
};

/// A pipe whose ends are close-on-exec, so that a child started concurrently elsewhere never
/// holds it open, and never 0, 1 or 2: when the program runs with a standard stream closed, an
/// end could land there, and a child's dup2 onto that same number would then keep the
/// close-on-exec flag and close it at exec.
std::variant<Pipe, SystemError> make_pipe();

}  // namespace platform::posix
