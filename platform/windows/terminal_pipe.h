#pragma once

#include <windows.h>

#include <string_view>

namespace platform::windows {

/// Whether a pipe's file name is that of a terminal emulator's pseudo-terminal under MSYS or
/// Cygwin ("\msys-1888ae32e00d56aa-pty0-to-master"): its last component begins with "msys-" or
/// "cygwin-" and contains "-pty".
bool is_terminal_pipe_name(std::wstring_view name);

/// Whether the handle is a pipe with such a name.
bool is_terminal_pipe(HANDLE handle);

}  // namespace platform::windows
