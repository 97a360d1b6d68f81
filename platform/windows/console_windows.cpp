// Standard output is a terminal when it is a console, or the pipe of a terminal emulator under
// MSYS or Cygwin. A console takes attributes through SetConsoleTextAttribute; an emulator's
// pipe has no console behind it, so it gets the equivalent escape sequence (unless it calls
// itself dumb); anything else gets nothing at all.

#include <windows.h>

#include "platform/ansi_attribute.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/fd_io.h"
#include "platform/windows/terminal_pipe.h"

namespace platform {
namespace {

HANDLE stdout_handle() {
  const HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool stdout_is_terminal() {
  const HANDLE handle = stdout_handle();
  return is_console(handle) || (handle != nullptr && windows::is_terminal_pipe(handle));
}

bool stdin_is_terminal() {
  HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE) handle = nullptr;
  return is_console(handle) || (handle != nullptr && windows::is_terminal_pipe(handle));
}

std::optional<std::uint16_t> console_screen_attributes() {
  const HANDLE handle = stdout_handle();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (handle == nullptr || !::GetConsoleScreenBufferInfo(handle, &info)) return std::nullopt;
  return static_cast<std::uint16_t>(info.wAttributes);
}

void set_console_text_attribute(std::uint16_t attribute) {
  const HANDLE handle = stdout_handle();
  if (is_console(handle)) {
    (void)::SetConsoleTextAttribute(handle, attribute);
    return;
  }
  if (handle == nullptr || !windows::is_terminal_pipe(handle)) return;
  if (const EnvValue term = read_env("TERM"); term.state == EnvValue::State::present && term.value == "dumb") return;
  (void)write_all(stdout_fd, detail::ansi_sequence_for_attribute(attribute));
}

}  // namespace platform
