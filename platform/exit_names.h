#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

/// The conventional name of a signal number, e.g. "SIGKILL" for 9; absent where the number is
/// unknown. On Windows, where no process ends by a signal, the numbers are those that its POSIX
/// layers (Git Bash, MSYS2, Cygwin, BusyBox) report in a shell's 128 + n exit codes.
std::optional<std::string> signal_name(int signal);

/// Whether `number` is a signal number here, named or not: 1 to SIGRTMAX on POSIX. On Windows,
/// 1 to 64, the widest range of its POSIX layers (Cygwin and MSYS2 have 64 signals, BusyBox
/// fewer), whose shells report a program ended by signal n as 128 + n.
bool is_signal_number(int number);

/// Whether an exit code is the code of an exception that ended the process (Windows: an
/// NTSTATUS error code, 0xC0000000 and above, such as 0xC0000005 for an access violation).
/// Never true on POSIX, whose exit codes are 0 to 255.
bool is_exception_exit_code(std::int32_t exit_code);

/// The name of an exception code, e.g. "STATUS_ACCESS_VIOLATION" for 0xC0000005; absent for a
/// code the platform does not know (every code on POSIX).
std::optional<std::string> exception_code_name(std::uint32_t code);

}  // namespace platform
