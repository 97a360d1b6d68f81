#pragma once

// Reading and writing through descriptors, for every POSIX file here (header-only, so that a
// file using it links on its own). Closing is Fd's (fd.h), and never retried.

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstddef>
#include <variant>
#include <string>
#include <string_view>

#include "platform/system_error.h"

namespace platform::posix {

/// Calls `call` again for as long as it fails with EINTR, and returns its result otherwise. For
/// calls that report failure as a negative result and errno (read, write, open, poll, waitpid,
/// fsync, ...). Allocates nothing: a forked child may use it.
template <class Call>
auto retry_on_eintr(Call call) noexcept(noexcept(call())) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

/// Writes all of `bytes`, through short writes. Returns 0 or the errno value of the failed write.
inline int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = retry_on_eintr([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (written < 0) return errno;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

/// Appends what `fd` holds from its offset to its end to `out`. Returns 0 or the errno value of
/// the failed read (errno keeps it too); what was read before a failure stays in `out`.
inline int read_all(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = retry_on_eintr([&] { return ::read(fd, buffer, sizeof buffer); });
    if (got < 0) return errno;
    if (got == 0) return 0;
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

/// Appends what `fd` holds from its offset to `out` until `out` holds `limit` bytes; true when
/// the end of the file was reached (a file of exactly the rest is told apart by one more byte),
/// false when it goes on past `limit`.
inline std::variant<bool, SystemError> read_up_to(int fd, std::string& out, std::size_t limit) {
  char buffer[8192];
  for (;;) {
    const std::size_t room = limit - out.size();
    // With no room left, a single byte is read only to learn whether the file goes on.
    const ssize_t got =
        retry_on_eintr([&] { return ::read(fd, buffer, room == 0 ? 1 : std::min(sizeof buffer, room)); });
    if (got < 0) return SystemError{errno};
    if (got == 0) return true;
    if (room == 0) return false;
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace platform::posix
