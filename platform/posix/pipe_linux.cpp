/*
 * Opens a pipe with close-on-exec set by pipe2 itself, then renumbers either end that landed on a
 * standard stream.
 */
#include "platform/posix/pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace platform::posix {
namespace {

std::optional<SystemError> move_above_standard_streams(Fd& fd) {
  if (fd.get() > 2) return std::nullopt;
  // Takes the lowest free number from 3 up: an end at 1 becomes 5 if 3 and 4 are taken.
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return SystemError{errno};
  fd = Fd(moved);
  return std::nullopt;
}

}  // namespace

std::variant<Pipe, SystemError> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return SystemError{errno};
  Pipe pipe{Fd(fds[0]), Fd(fds[1])};
  if (auto error = move_above_standard_streams(pipe.read_end)) return *error;
  if (auto error = move_above_standard_streams(pipe.write_end)) return *error;
  return pipe;
}

}  // namespace platform::posix
