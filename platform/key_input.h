#pragma once

#include <optional>

namespace platform {

/// Standard input read a key press at a time, for as long as the object lives: no line editing,
/// no echo, and Ctrl-C read as a key rather than ending the process (POSIX: a terminal out of
/// canonical mode, without ISIG; Windows: a console without line input, echo and processed
/// input). The object puts back the mode it found when it goes; restore_key_input_mode() does the
/// same from a termination request's clean-up. One at a time.
class KeyInput {
 public:
  /// Sets the mode when standard input is a terminal whose mode can be set; active() says
  /// whether it did (otherwise nothing was changed).
  KeyInput();
  ~KeyInput();
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;

  bool active() const { return active_; }

  /// The next key pressed, as its character when that is ASCII (Enter as '\r' or '\n', Ctrl-C as
  /// '\x03'); an escape sequence (arrow and function keys) comes whole as one '\x1b', and a key
  /// outside ASCII as some byte of 0x80 or more. Nothing at the end of input or on a read error.
  /// Only while active().
  std::optional<char> read_key();

 private:
  bool active_ = false;
};

/// Puts back the terminal mode that the live KeyInput found, if there is one. For the clean-up
/// of a termination request (see watch_termination_requests); callable from any thread.
void restore_key_input_mode() noexcept;

}  // namespace platform
