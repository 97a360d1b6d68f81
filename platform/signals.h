#pragma once

#include <optional>
#include <string>

namespace platform {

/// The conventional name of a signal number, e.g. "SIGKILL" for 9; absent where the platform
/// has no signals or does not know the number.
std::optional<std::string> signal_name(int signal);

/// Whether an exit code is an exception or error status (0xC0000000 and above, read as an
/// unsigned 32-bit value) with which Windows ends a process that did not end by itself: an
/// access violation, a stack overflow, Ctrl-C. Never on POSIX, where a signal ends such a
/// process and leaves no exit code.
bool is_exception_exit_code(int exit_code);

}  // namespace platform
