// A console without line input hands over each key as it is pressed. Without processed input
// Ctrl-C arrives as a character instead of a control event, and without virtual terminal input
// the arrow and function keys arrive as nothing at all. A terminal emulator's pipe (MSYS,
// Cygwin) has no console mode to set: KeyInput stays inactive there. The mode found is kept for
// the whole process, so that the clean-up of a termination request (run on the control handler's
// thread) can put it back as well as the owner's destructor.

#include <windows.h>

#include <atomic>

#include "platform/key_input.h"

namespace platform {
namespace {

std::atomic<HANDLE> changed_console{nullptr};
std::atomic<DWORD> found_mode{0};

HANDLE console_input() {
  const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

}  // namespace

KeyInput::KeyInput() {
  const HANDLE input = console_input();
  DWORD mode = 0;
  if (input == nullptr || !::GetConsoleMode(input, &mode)) return;
  const DWORD keys = mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
  if (!::SetConsoleMode(input, keys)) return;
  found_mode.store(mode);
  changed_console.store(input);
  active_ = true;
}

KeyInput::~KeyInput() { restore_key_input_mode(); }

std::optional<char> KeyInput::read_key() {
  const HANDLE input = changed_console.load();
  if (!active_ || input == nullptr) return std::nullopt;
  wchar_t unit = 0;
  DWORD read = 0;
  if (!::ReadConsoleW(input, &unit, 1, &read, nullptr) || read != 1) return std::nullopt;
  return unit < 0x80 ? static_cast<char>(unit) : '\x80';
}

void restore_key_input_mode() noexcept {
  if (const HANDLE input = changed_console.exchange(nullptr))
    (void)::SetConsoleMode(input, found_mode.load());
}

}  // namespace platform
