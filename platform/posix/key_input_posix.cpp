// A terminal out of canonical mode hands over each byte as it is typed. The mode it had is kept
// in one place for the whole process, so that the clean-up of a termination request (run on the
// signal thread) can put it back as well as the owner's destructor.

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

#include "platform/key_input.h"
#include "platform/posix/io.h"

namespace platform {
namespace {

termios found_mode{};
std::atomic<bool> mode_changed{false};

constexpr char escape = '\x1b';

// The next byte, if one arrives within a moment: the rest of an escape sequence comes at once.
std::optional<char> byte_soon() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  if (posix::retry_on_eintr([&] { return ::poll(&input, 1, 50); }) <= 0) return std::nullopt;
  char byte = 0;
  if (posix::retry_on_eintr([&] { return ::read(STDIN_FILENO, &byte, 1); }) != 1) return std::nullopt;
  return byte;
}

// Reads the rest of an escape sequence that began with ESC: CSI (ESC [ parameters final) or SS3
// (ESC O final); another byte after ESC (Alt and a key) is the whole of it.
void skip_escape_sequence() {
  const std::optional<char> introducer = byte_soon();
  if (introducer == '[') {
    // Parameter and intermediate bytes lie in 0x20-0x3F; the final byte ends it.
    for (std::optional<char> byte = byte_soon(); byte && *byte >= 0x20 && *byte <= 0x3F; byte = byte_soon()) {
    }
  } else if (introducer == 'O') {
    (void)byte_soon();
  }
}

}  // namespace

KeyInput::KeyInput() {
  termios mode{};
  if (isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &mode) != 0) return;
  found_mode = mode;
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  // tcsetattr succeeds when any part of the change took; only the whole of it will do.
  termios set{};
  const bool changed = ::tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0;
  mode_changed.store(true);
  if (!changed || ::tcgetattr(STDIN_FILENO, &set) != 0 || (set.c_lflag & (ICANON | ECHO | ISIG)) != 0) {
    restore_key_input_mode();
    return;
  }
  active_ = true;
}

KeyInput::~KeyInput() { restore_key_input_mode(); }

std::optional<char> KeyInput::read_key() {
  if (!active_) return std::nullopt;
  char byte = 0;
  if (posix::retry_on_eintr([&] { return ::read(STDIN_FILENO, &byte, 1); }) != 1) return std::nullopt;
  if (byte == escape) skip_escape_sequence();
  return byte;
}

void restore_key_input_mode() noexcept {
  if (mode_changed.exchange(false)) (void)::tcsetattr(STDIN_FILENO, TCSANOW, &found_mode);
}

}  // namespace platform
